#!/bin/sh
# One X server for the whole ctest run of the editor's window tests.
#   xvfb.sh start <folder>   starts Xvfb on a free display; its number goes
#                            to <folder>/display, its process id to <folder>/pid
#   xvfb.sh stop <folder>    stops it
set -eu
folder=$2
. "$(dirname "$0")/../support/xvfb_session.sh"
mkdir -p "$folder"
case "$1" in
    start)
        "$0" stop "$folder"
        rm -f "$folder/display.new"
        # -noreset keeps the atoms the runners create between runners.
        if ! start_xvfb "$folder/display.new" "$folder/xvfb.log" \
                -screen 0 2560x1600x24 -noreset; then
            echo "Xvfb did not start:" >&2
            cat "$folder/xvfb.log" >&2
            exit 1
        fi
        echo "$xvfb_pid" >"$folder/pid"
        mv "$folder/display.new" "$folder/display"
        echo "Xvfb on :$(cat "$folder/display")" ;;
    stop)
        if [ -s "$folder/pid" ]; then
            kill "$(cat "$folder/pid")" 2>/dev/null || true
        fi
        rm -f "$folder/pid" "$folder/display" ;;
esac

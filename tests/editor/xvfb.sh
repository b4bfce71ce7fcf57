#!/bin/sh
# One X server for the whole ctest run of the editor's window tests.
#   xvfb.sh start <folder>   starts Xvfb on a free display; its number goes
#                            to <folder>/display, its process id to <folder>/pid
#   xvfb.sh stop <folder>    stops it
set -eu
folder=$2
mkdir -p "$folder"
case "$1" in
    start)
        "$0" stop "$folder"
        rm -f "$folder/display.new"
        # -displayfd picks a free display and writes its number to fd 3;
        # -noreset keeps the atoms the runners create between runners.
        Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp -noreset \
            3>"$folder/display.new" >"$folder/xvfb.log" 2>&1 </dev/null &
        echo $! >"$folder/pid"
        tries=0
        while [ ! -s "$folder/display.new" ]; do
            tries=$((tries + 1))
            if [ $tries -gt 200 ]; then
                echo "Xvfb did not start:" >&2
                cat "$folder/xvfb.log" >&2
                exit 1
            fi
            sleep 0.05
        done
        mv "$folder/display.new" "$folder/display"
        echo "Xvfb on :$(cat "$folder/display")" ;;
    stop)
        if [ -s "$folder/pid" ]; then
            kill "$(cat "$folder/pid")" 2>/dev/null || true
        fi
        rm -f "$folder/pid" "$folder/display" ;;
esac

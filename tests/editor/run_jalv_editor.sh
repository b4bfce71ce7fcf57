#!/usr/bin/env bash
# The LV2 editor in a real host: jalv.gtk3 opens the built bundle with its
# own editor on a private X server (Xvfb) and a JACK server with the dummy
# driver; xwd pictures of the screen are taken, turned into OUT.png and
# checked (xwd_to_png.py) once a second until the checks pass or SECONDS
# have gone by; then the host is closed.
# Everything it starts is stopped by process id.
#
#   run_jalv_editor.sh BUNDLE MUSIC_DIR OUT SECONDS [CHECK ...]
#     OUT     the picture's path without extension (OUT.xwd, OUT.png)
#     CHECK   X,Y,W,H,RRGGBB,MIN: the area holds at least MIN pixels of the colour
set -euo pipefail

bundle=$1
music=$2
out=$3
seconds=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/jack_session.sh"
source "$here/../support/xvfb_session.sh"
source "$here/window_session.sh"
uri="https://brisko.example/plugins/tevarind-vessik"

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-jalv-ui.XXXXXX")
ln -s "$music" "$work/Music"
xvfb_pid="" jackd_pid="" jalv_pid=""

cleanup() {
    stop "$jalv_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
    exec 3>&- || true
    rm -rf "$work"
}
trap cleanup EXIT

start_display "$work"

start_jackd "vessik-ui-$$-$RANDOM" "$work/jackd.log"
sleep 1

mkfifo "$work/commands"
exec 3<> "$work/commands"
HOME="$work" LV2_PATH="$(dirname "$bundle")" LIBGL_ALWAYS_SOFTWARE=1 \
    jalv.gtk3 -n vessik-ui "$uri" <&3 >"$out.log" 2>&1 &
jalv_pid=$!
wait_for_picture "$jalv_pid" "$out" "$seconds" "$@" && exit 0
echo "the editor did not show in $seconds seconds; jalv's output:" >&2
cat "$out.log" >&2
exit 1

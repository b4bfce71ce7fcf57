#!/usr/bin/env bash
# The standalone program in a window: it starts with FILE on its command line
# on a private X server without OpenGL (Xvfb without GLX) and a JACK server
# with the dummy driver. It must open its window without the touch keyboard's
# OpenGL and take the file; xwd pictures of the screen are taken, turned into
# OUT.png and checked (xwd_to_png.py) once a second until the checks pass or
# SECONDS have gone by; then the program is closed.
# Everything it starts is stopped by process id.
#
#   run_standalone_window.sh PROGRAM MUSIC_DIR OUT SECONDS FILE [CHECK ...]
#     OUT     the picture's path without extension (OUT.xwd, OUT.png)
#     CHECK   X,Y,W,H,RRGGBB,MIN: the area holds at least MIN pixels of the colour
set -euo pipefail

program=$1
music=$2
out=$3
seconds=$4
file=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/jack_session.sh"
source "$here/../support/xvfb_session.sh"
source "$here/window_session.sh"

mkdir -p "$(dirname "$out")"
work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-standalone.XXXXXX")
ln -s "$music" "$work/Music"
xvfb_pid="" jackd_pid="" program_pid=""

cleanup() {
    stop "$program_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_display "$work" -extension GLX

start_jackd "vessik-standalone-$$-$RANDOM" "$work/jackd.log"
sleep 1

HOME="$work" "$program" "$file" >"$out.log" 2>&1 &
program_pid=$!
wait_for_picture "$program_pid" "$out" "$seconds" "$@" && exit 0
echo "the window did not show in $seconds seconds; the program's output:" >&2
cat "$out.log" >&2
exit 1

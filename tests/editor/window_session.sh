# Sourced by the window test scripts: a private X server (Xvfb) and JACK
# server for a program under test, and the wait for its picture.
# Needs tests/support/jack_session.sh (stop, start_jackd) and
# tests/support/xvfb_session.sh (start_xvfb) sourced first.

# start_display WORK [XVFB_OPTION ...]: an X server of 1200 x 800 with the
# given options; sets xvfb_pid and DISPLAY.
start_display() {
    local work=$1
    shift
    start_xvfb "$work/display" "$work/xvfb.log" -screen 0 1200x800x24 "$@" || return 1
    export DISPLAY=":$(cat "$work/display")"
}

# wait_for_picture PID OUT SECONDS [CHECK ...]: once a second, while PID
# runs, an xwd picture of the screen becomes OUT.png and is checked
# (xwd_to_png.py); returns when the checks pass, fails after SECONDS or when
# PID ended.
wait_for_picture() {
    local pid=$1 out=$2 seconds=$3
    shift 3
    for _ in $(seq "$seconds"); do
        sleep 1
        kill -0 "$pid" || return 1
        xwd -root -silent -display "$DISPLAY" -out "$out.xwd"
        if python3 "$(dirname "${BASH_SOURCE[0]}")/xwd_to_png.py" "$out.xwd" "$out.png" "$@"; then
            return 0
        fi
    done
    return 1
}

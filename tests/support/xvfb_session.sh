# Sourced by the test scripts that need an X server of their own (sh or
# bash).
#
# start_xvfb FILE LOG [XVFB_OPTION ...]: starts Xvfb on the first free
# display from :100 up, without TCP; once it takes connections its number
# is in FILE and its process id in xvfb_pid. Returns 1 when none started.
#
# Never display :0: a program with no DISPLAY takes ":0" (JUCE, and so the
# plug-in's own message thread in any host, does), so a headless test that
# runs meanwhile would connect to this server and be ended by Xlib when it
# stops.
start_xvfb() {
    xvfb_file=$1
    xvfb_log=$2
    shift 2
    xvfb_number=100
    while [ "$xvfb_number" -lt 200 ]; do
        if [ ! -e "/tmp/.X$xvfb_number-lock" ]; then
            rm -f "$xvfb_file"
            # With a display named, -displayfd still writes its number once
            # the server is ready; a display another server took meanwhile
            # ends this one at once, and the next number is tried.
            Xvfb ":$xvfb_number" -displayfd 5 "$@" -nolisten tcp \
                5>"$xvfb_file" >"$xvfb_log" 2>&1 </dev/null &
            xvfb_pid=$!
            xvfb_tries=0
            while [ "$xvfb_tries" -lt 200 ]; do
                [ -s "$xvfb_file" ] && return 0
                kill -0 "$xvfb_pid" 2>/dev/null || break
                xvfb_tries=$((xvfb_tries + 1))
                sleep 0.05
            done
            kill "$xvfb_pid" 2>/dev/null || true
            wait "$xvfb_pid" 2>/dev/null || true
        fi
        xvfb_number=$((xvfb_number + 1))
    done
    return 1
}

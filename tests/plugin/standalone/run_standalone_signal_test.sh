#!/usr/bin/env bash
# The standalone program ended by a signal keeps its sound, as when its
# window closes. For SIGTERM and then SIGINT: on a private X server (Xvfb)
# and a JACK server with the dummy driver, the program starts on a fresh home
# whose Music folder holds the factory content, names its JACK client
# "Tevarind Vessik", loads the factory default preset by itself (a change
# from the start-up sound), and gets the signal. It must end by itself with
# status 0, leaving a settings file whose saved state (rendered with
# vessik-render --state) plays exactly what the default preset plays and
# names that preset's first source, not the start-up sound's.
# Everything it starts is stopped by process id; each step is bounded in time.
#
#   run_standalone_signal_test.sh PROGRAM RENDER MUSIC_DIR WORK_DIR
#     PROGRAM    the built standalone program
#     RENDER     the vessik-render program
#     MUSIC_DIR  the folder standing for the Music folder (the factory content)
#     WORK_DIR   where the logs, the saved states and the renders go
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/jack_session.sh"
source "$here/../../support/xvfb_session.sh"

program=$1
render=$2
music=$3
work=$4
default_preset="$music/Brisko/Tevarind Vessik/presets/Brisko/Synth/Default.tevarind2preset"

rm -rf "$work"
mkdir -p "$work"
xvfb_pid="" jackd_pid="" program_pid=""
cleanup() {
    stop "$program_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
}
trap cleanup EXIT

fail() {
    echo "$1"
    for log in "$work"/*/program.log "$work"/*/home/.config/"Tevarind Vessik"/*Log.txt "$work/jackd.log"; do
        [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
    exit 1
}

start_xvfb "$work/display" "$work/xvfb.log" -screen 0 1400x900x24 || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

start_jackd "vessik-standalone-$$-$RANDOM" "$work/jackd.log"
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || fail "the JACK server did not start"

# What the default preset plays, and its first source, to compare the saved
# states with.
first_source=$(grep -o '<param id="model1" value="[^"]*"' "$default_preset")
[ -n "$first_source" ] || fail "no first source in $default_preset"
"$render" --preset "$default_preset" --note 57 --seconds 1 --tail 0.5 "$work/default.wav" > /dev/null

for signal in TERM INT; do
    run="$work/$signal"
    mkdir -p "$run/home"
    ln -s "$music" "$run/home/Music"
    HOME="$run/home" "$program" > "$run/program.log" 2>&1 &
    program_pid=$!

    # Ready: its JACK client is there and the default preset has loaded.
    log="$run/home/.config/Tevarind Vessik/tevarind2Log.txt"
    ready=""
    for _ in $(seq 300); do
        kill -0 "$program_pid" 2>/dev/null || fail "SIG$signal: the program ended before it was ready"
        if jack_lsp 2>/dev/null | grep -qx "Tevarind Vessik:out_1" && grep -qs "loading: Default" "$log" \
            && grep -qs "factory content is already installed" "$log"; then
            ready=yes
            break
        fi
        sleep 0.1
    done
    [ -n "$ready" ] || fail "SIG$signal: no JACK client \"Tevarind Vessik\" with the default preset loaded after 30 s"

    kill "-$signal" "$program_pid"
    for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$program_pid" 2>/dev/null && fail "SIG$signal: the program still runs 10 s after the signal"
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    [ "$status" -eq 0 ] || fail "SIG$signal: the program ended with status $status"

    settings="$run/home/.config/Tevarind Vessik.settings"
    python3 "$here/saved_state.py" "$settings" "$run/state.bin" || fail "SIG$signal: no state saved"
    grep -aqF "$first_source" "$run/state.bin" || fail "SIG$signal: the saved state does not name the default preset's first source"
    "$render" --state "$run/state.bin" --note 57 --seconds 1 --tail 0.5 "$run/restored.wav" > /dev/null \
        || fail "SIG$signal: vessik-render does not restore the saved state"
    cmp -s "$work/default.wav" "$run/restored.wav" || fail "SIG$signal: the saved state plays another sound than the default preset"
    echo "SIG$signal: saved and restored"
done

#!/usr/bin/env bash
# The real-host test: Debian's LV2 host jalv loads the built bundle on a JACK
# server of its own (dummy driver, no audio device, no real-time rights
# needed; periods of 1024 frames and a long client timeout, so that a loaded
# machine does not throw the plug-in out), the probe plays note 69 into it
# and checks the recording: 440 Hz within 1 Hz while held, silence after the
# release. Without MUSIC_DIR the home folder starts empty and jalv runs without
# the plug-in's UI: the plug-in installs the factory content from the archive
# in its own bundle, and the note is played once that is done; the plug-in
# must then have loaded its default preset, and have looked for no source
# before the content was there (no missing content in its log). Everything it starts is stopped by process id when it ends; each
# step is bounded in time.
#
#   run_jalv_test.sh BUNDLE MUSIC_DIR PROBE WORK_DIR [STATE_DIR HZ]
#     BUNDLE     the built "Tevarind Vessik.lv2" folder (with "Tevarind Vessik.zip")
#     MUSIC_DIR  the folder standing for the Music folder (the factory sources),
#                or "" for a fresh home where the plug-in installs them
#     PROBE      the vessik-jack-probe program
#     WORK_DIR   where the logs and the recording go
#     STATE_DIR  a saved state folder for jalv -l, whose sound plays note 69
#                at HZ (440 without one)
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/../../support/jack_session.sh"

bundle=$1
music=$2
probe=$3
work=$4
state=${5:-}
expect_hz=${6:-440}
load=()
if [ -n "$state" ]; then
    load=(-l "$state")
fi
uri="https://brisko.example/plugins/tevarind-vessik"
client="vessik-under-test"

mkdir -p "$work"
home=$(mktemp -d "${TMPDIR:-/tmp}/vessik-jalv-home.XXXXXX")
if [ -n "$music" ]; then
    ln -s "$music" "$home/Music"
fi
jackd_pid=""
jalv_pid=""

cleanup() {
    stop "$jalv_pid"
    stop "$jackd_pid"
    exec 3>&- || true
    rm -rf "$home"
}
trap cleanup EXIT

start_jackd "vessik-test-$$-$RANDOM" "$work/jackd.log"
"$probe" --wait-server 15 2> /dev/null

# jalv stops at the end of its standard input; a pipe held open here keeps it
# running until it is stopped.
mkfifo "$home/commands"
exec 3<> "$home/commands"
# No X server: the host runs without a UI. JUCE takes ":0" for an unset
# DISPLAY, which may be another test run's Xvfb; Xlib ends the process when
# that server goes away under it.
HOME="$home" LV2_PATH="$(dirname "$bundle")" DISPLAY=":65535" jalv -n "$client" -x "${load[@]}" "$uri" <&3 > "$work/jalv.log" 2>&1 &
jalv_pid=$!

# On a fresh home the plug-in logs when its factory content is in place
# (sources reloaded).
if [ -z "$music" ]; then
    installed=""
    for _ in $(seq 600); do
        if grep -rqs "Installed the factory content" "$home/.config"; then
            installed=yes
            break
        fi
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$installed" ] || [ ! -f "$home/Music/Brisko/Tevarind Vessik/sources/Synth/Sine.tvset" ]; then
        echo "the plug-in did not install its factory content"
        echo "--- jalv log"; cat "$work/jalv.log"
        grep -rs "" "$home/.config" || true
        exit 1
    fi
fi

if ! "$probe" --target "$client" --note 69 --hold 1.5 --record 6 --expect-hz "$expect_hz" --tolerance 1 "$work/recording.wav"; then
    echo "--- jalv log"; cat "$work/jalv.log"
    echo "--- jackd log"; cat "$work/jackd.log"
    exit 1
fi
# A fresh instance on a fresh home plays the factory default preset, loaded
# once the content is in place (a host that set nothing keeps no INIT sound).
if [ -z "$music" ] && [ -z "$state" ] && ! grep -rqs "loading: Default" "$home/.config"; then
    echo "the plug-in did not load the default preset on a fresh home"
    grep -rs "" "$home/.config" || true
    exit 1
fi
# A fresh start reads no source before the factory content is in place: no
# missing content in the log, no failed read on the host's output.
if [ -z "$music" ] && { grep -rqs "missing content" "$home/.config" || grep -qs "failed to read" "$work/jalv.log"; }; then
    echo "the plug-in looked for content before it was installed"
    grep -rs "missing content" "$home/.config" || true
    grep -s "failed to read" "$work/jalv.log" || true
    exit 1
fi
# The host is still running: the plug-in did not bring it down.
if ! kill -0 "$jalv_pid" 2>/dev/null; then
    status=0
    wait "$jalv_pid" || status=$?
    jalv_pid=""
    echo "jalv ended by itself (status $status) before it was stopped"
    echo "--- jalv log"; cat "$work/jalv.log"
    echo "--- jackd log"; cat "$work/jackd.log"
    exit 1
fi

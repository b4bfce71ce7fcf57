#!/usr/bin/env bash
# What the instrument costs in a real LV2 host, against a reference synth
# from Debian (ZynAddSubFX's default patch, package zynaddsubfx-lv2, which
# this script installs with apt-get when it is missing). Not part of CI.
#
# Each case runs jalv on a private JACK server with the dummy driver
# (48 kHz, periods of 128 frames, no real-time rights), lets it settle, then
# reads the jalv process's CPU time (user + system, every thread) over
# SECONDS of wall time, which the dummy driver turns into as many seconds of
# audio: the figure is CPU seconds per audio second. Cases:
#   idle        loaded and silent ("Synth/Default" for the instrument, the
#               default patch for the reference)
#   chord       a 16-note chord held (vessik-jack-chord)
#   idle+editor, chord+editor   the instrument with its editor shown by
#               jalv.gtk3 on a private X server (Xvfb)
# The cases run interleaved, round after round, so that a machine whose load
# changes shows it in every case alike; the medians are printed at the end,
# each round's figures as they come.
#
#   bench/host_cost.sh [--rounds N] [--seconds S] [--build DIR] [--before DIR]
#     --rounds N    rounds of every case (3)
#     --seconds S   measured seconds per case (10)
#     --build DIR   the release build with the LV2 bundle, the factory
#                   content and vessik-jack-chord (build/)
#     --before DIR  another build's LV2 bundle (an older commit), whose idle
#                   and chord cases ("before ...") join every round, so that
#                   a change is measured before and after in one run
#
# Everything it starts is stopped by process id when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
source "$root/tests/support/jack_session.sh" # stop

rounds=3
seconds=10
build="$root/build"
before_build=""
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --build) build=$2; shift ;;
        --before) before_build=$2; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

vessik_uri="https://brisko.example/plugins/tevarind-vessik"
zyn_uri="http://zynaddsubfx.sourceforge.net"
bundle_of() { dirname "$(find "$1" -maxdepth 6 -type d -name 'Tevarind Vessik.lv2' | head -n 1)"; }
bundle_dir=$(bundle_of "$build")
if [ -n "$before_build" ]; then
    before_bundle_dir=$(bundle_of "$before_build")
    [ -d "$before_bundle_dir/Tevarind Vessik.lv2" ] || { echo "no LV2 bundle under $before_build" >&2; exit 1; }
fi
music="$build/factory"
chord_tool="$build/bench/plugin/vessik-jack-chord"
[ -d "$bundle_dir/Tevarind Vessik.lv2" ] || { echo "no LV2 bundle under $build" >&2; exit 1; }
[ -x "$chord_tool" ] || { echo "no $chord_tool: build the release build first" >&2; exit 1; }

if [ ! -d /usr/lib/lv2/ZynAddSubFX.lv2 ]; then
    echo "installing zynaddsubfx-lv2 (the reference synth)"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends zynaddsubfx-lv2 > /dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-host-cost.XXXXXX")
ln -s "$music" "$work/Music"
xvfb_pid="" jackd_pid="" jalv_pid="" chord_pid=""
cleanup() {
    stop "$chord_pid"
    stop "$jalv_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
    exec 3>&- || true
    rm -rf "$work"
}
trap cleanup EXIT

# The jalv process's CPU seconds so far (user + system, all its threads).
cpu_seconds() {
    awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) / tick }' "/proc/$1/stat"
}

# measure SYNTH CASE: prints the CPU seconds per audio second.
measure() {
    local synth=$1 case=$2 uri=$vessik_uri bundles=$bundle_dir client="cost-under-test"
    [ "$synth" = zyn ] && uri=$zyn_uri
    [ "$synth" = before ] && bundles=$before_bundle_dir
    # As the real-host tests' server (tests/support/jack_session.sh), with
    # a host's period of 128 frames.
    export JACK_DEFAULT_SERVER="vessik-cost-$$-$RANDOM"
    jackd --no-realtime --timeout 10000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 1

    rm -f "$work/commands"
    mkfifo "$work/commands"
    exec 3<> "$work/commands"
    if [[ "$case" == *editor* ]]; then
        HOME="$work" LV2_PATH="$bundles:/usr/lib/lv2" LIBGL_ALWAYS_SOFTWARE=1 DISPLAY="$display" \
            jalv.gtk3 -n "$client" "$uri" <&3 > "$work/jalv.log" 2>&1 &
    else
        HOME="$work" LV2_PATH="$bundles:/usr/lib/lv2" DISPLAY=":65535" \
            jalv -n "$client" -x "$uri" <&3 > "$work/jalv.log" 2>&1 &
    fi
    jalv_pid=$!
    for _ in $(seq 200); do
        jack_lsp 2>/dev/null | grep -q "^$client:" && break
        sleep 0.1
    done
    sleep 3 # the preset and its sources load, the editor opens
    if [[ "$case" == chord* ]]; then
        "$chord_tool" --target "$client" --notes 16 > "$work/chord.log" 2>&1 &
        chord_pid=$!
        for _ in $(seq 200); do grep -q holding "$work/chord.log" && break; sleep 0.1; done
        grep -q holding "$work/chord.log" || { echo "the chord did not start" >&2; cat "$work/chord.log" >&2; exit 1; }
    fi
    sleep 2 # attacks over, the sustain held; without notes, the tails gone

    local before after start end
    before=$(cpu_seconds "$jalv_pid")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_seconds "$jalv_pid")
    end=$(date +%s.%N)
    kill -0 "$jalv_pid" || { echo "jalv ended early" >&2; cat "$work/jalv.log" >&2; exit 1; }

    stop "$chord_pid"; chord_pid=""
    stop "$jalv_pid"; jalv_pid=""
    exec 3>&-
    stop "$jackd_pid"; jackd_pid=""
    awk -v a="$after" -v b="$before" -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (a - b) / (e - s) }'
}

Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

cases=("vessik idle" "zyn idle" "vessik chord" "zyn chord" "vessik idle+editor" "vessik chord+editor")
[ -n "$before_build" ] && cases+=("before idle" "before chord")
declare -A figures
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    for c in "${cases[@]}"; do
        figure=$(measure $c)
        figures[$c]="${figures[$c]:-} $figure"
        echo "round $round: $c: $figure CPU s per audio s"
    done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "medians of $rounds rounds (CPU seconds per audio second), load average now $(cut -d' ' -f1-3 /proc/loadavg):"
for c in "${cases[@]}"; do
    printf '  %-22s %s\n' "$c" "$(echo "${figures[$c]}" | median)"
done
vi=$(echo "${figures[vessik idle]}" | median); zi=$(echo "${figures[zyn idle]}" | median)
vc=$(echo "${figures[vessik chord]}" | median); zc=$(echo "${figures[zyn chord]}" | median)
vie=$(echo "${figures[vessik idle+editor]}" | median); vce=$(echo "${figures[vessik chord+editor]}" | median)
awk -v vi="$vi" -v zi="$zi" -v vc="$vc" -v zc="$zc" -v vie="$vie" -v vce="$vce" 'BEGIN {
    printf "idle against the reference: %.2f x\n", vi / zi
    printf "16-note chord against the reference: %.2f x\n", vc / zc
    printf "the editor adds: %.0f %% idle, %.0f %% with the chord\n", 100 * (vie - vi) / vi, 100 * (vce - vc) / vc
}'
if [ -n "$before_build" ]; then
    bi=$(echo "${figures[before idle]}" | median); bc=$(echo "${figures[before chord]}" | median)
    awk -v vi="$vi" -v zi="$zi" -v vc="$vc" -v zc="$zc" -v bi="$bi" -v bc="$bc" 'BEGIN {
        printf "before: idle %.2f x, 16-note chord %.2f x the reference\n", bi / zi, bc / zc
    }'
fi

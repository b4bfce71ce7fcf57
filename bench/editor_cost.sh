#!/usr/bin/env bash
# What the editor adds to the instrument's cost in a real LV2 host, for two
# builds side by side (say, before and after a change). Not part of CI.
#
# As bench/host_cost.sh (both measure through bench/host_session.sh): jalv
# on a private JACK server with the dummy driver (48 kHz, periods of 128
# frames), the jalv process's CPU seconds (every thread) per second of
# audio, "Synth/Default" loaded. Cases per build:
#   idle, chord (a 16-note chord held by vessik-jack-chord), and both again
#   with the editor shown by jalv.gtk3 on a private X server (Xvfb).
# Builds and cases run interleaved, round after round, every process pinned
# to the cores given (away from a CI job's); the medians and what the editor
# adds are printed per build, with the load average before and after. Beside
# the whole process, the host's main thread is measured alone: with the
# editor shown it runs the editor (JUCE's messages, timers and painting,
# through jalv.gtk3's idle calls) beside GTK, and it carries none of the
# audio thread's noise.
#
#   bench/editor_cost.sh [--rounds N] [--seconds S] [--cpus LIST] BUILD...
#     BUILD         a release build folder holding the LV2 bundle, the factory
#                   content (factory/) and bench/plugin/vessik-jack-chord
#     --rounds N    rounds (3)
#     --seconds S   measured seconds per case (10)
#     --cpus LIST   taskset's core list for every process started (0-5)
#
# Everything it starts is stopped by process id when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

rounds=3
seconds=10
host_cpus=0-5
builds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --cpus) host_cpus=$2; shift ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) builds+=("$(cd "$1" && pwd)") ;;
    esac
    shift
done
[ ${#builds[@]} -gt 0 ] || { echo "usage: $0 [--rounds N] [--seconds S] [--cpus LIST] BUILD..." >&2; exit 2; }
for build in "${builds[@]}"; do
    [ -n "$(find "$build" -maxdepth 6 -type d -name 'Tevarind Vessik.lv2' | head -n 1)" ] || { echo "no LV2 bundle under $build" >&2; exit 1; }
    [ -x "$build/bench/plugin/vessik-jack-chord" ] || { echo "no vessik-jack-chord under $build" >&2; exit 1; }
done
source "$here/host_session.sh"

uri="https://brisko.example/plugins/tevarind-vessik"
host_work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-editor-cost.XXXXXX")
trap 'host_session_stop; rm -rf "$host_work"' EXIT
host_session_start

# measure BUILD CASE: prints the jalv process's CPU seconds per audio second,
# then its main thread's.
measure() {
    local build=$1 bundle_dir
    bundle_dir=$(dirname "$(find "$build" -maxdepth 6 -type d -name 'Tevarind Vessik.lv2' | head -n 1)")
    measure_case "$uri" "$bundle_dir" "$build/factory" "$build/bench/plugin/vessik-jack-chord" "$seconds" "$2"
}

cases=(idle idle+editor chord chord+editor)
declare -A figures mains
echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to cores $host_cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    for c in "${cases[@]}"; do
        for b in "${!builds[@]}"; do
            measured=$(measure "${builds[$b]}" "$c")
            figure=${measured% *} main=${measured#* }
            figures[$b $c]="${figures[$b $c]:-} $figure"
            mains[$b $c]="${mains[$b $c]:-} $main"
            echo "round $round: build $((b + 1)) $c: $figure CPU s per audio s, main thread $main (load $(cut -d' ' -f1 /proc/loadavg))"
        done
    done
done

echo "medians of $rounds rounds (CPU seconds per audio second), load average now $(cut -d' ' -f1-3 /proc/loadavg):"
for b in "${!builds[@]}"; do
    echo "build $((b + 1)): ${builds[$b]}"
    for c in "${cases[@]}"; do
        printf '  %-14s %s   main thread %s\n' "$c" "$(echo "${figures[$b $c]}" | median)" "$(echo "${mains[$b $c]}" | median)"
    done
    i=$(echo "${figures[$b idle]}" | median); ie=$(echo "${figures[$b idle+editor]}" | median)
    ch=$(echo "${figures[$b chord]}" | median); ce=$(echo "${figures[$b chord+editor]}" | median)
    awk -v i="$i" -v ie="$ie" -v c="$ch" -v ce="$ce" 'BEGIN {
        printf "  the editor adds: %.0f %% idle, %.0f %% with the chord\n", 100 * (ie - i) / i, 100 * (ce - c) / c
    }'
done

#!/usr/bin/env bash
# What the editor adds to the instrument's cost in a real LV2 host, for two
# builds side by side (say, before and after a change). Not part of CI.
#
# As bench/host_cost.sh: jalv on a private JACK server with the dummy driver
# (48 kHz, periods of 128 frames), the jalv process's CPU seconds (every
# thread) per second of audio, "Synth/Default" loaded. Cases per build:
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
root=$(cd "$here/.." && pwd)
source "$root/tests/support/jack_session.sh" # stop

rounds=3
seconds=10
cpus=0-5
builds=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --cpus) cpus=$2; shift ;;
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

uri="https://brisko.example/plugins/tevarind-vessik"
pin=(taskset -c "$cpus")
work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-editor-cost.XXXXXX")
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

# CPU seconds so far of a process (every thread), or of one thread.
cpu_seconds() {
    awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) / tick }' "$1"
}

# Inside measure (a subshell, whose process ids the exit trap does not see):
# stops what it started, then fails.
fail() {
    echo "$1" >&2
    stop "$chord_pid"
    stop "$jalv_pid"
    stop "$jackd_pid"
    exit 1
}

# measure BUILD CASE: prints the jalv process's CPU seconds per audio second,
# then its main thread's.
measure() {
    local build=$1 case=$2 client="editor-cost" bundle_dir
    bundle_dir=$(dirname "$(find "$build" -maxdepth 6 -type d -name 'Tevarind Vessik.lv2' | head -n 1)")
    rm -rf "$work/home" && mkdir -p "$work/home" && ln -s "$build/factory" "$work/home/Music"
    export JACK_DEFAULT_SERVER="vessik-editor-cost-$$-$RANDOM"
    "${pin[@]}" jackd --no-realtime --timeout 10000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 > "$work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 1

    rm -f "$work/commands"
    mkfifo "$work/commands"
    exec 3<> "$work/commands"
    if [[ "$case" == *editor* ]]; then
        HOME="$work/home" LV2_PATH="$bundle_dir" LIBGL_ALWAYS_SOFTWARE=1 DISPLAY="$display" \
            "${pin[@]}" jalv.gtk3 -n "$client" "$uri" <&3 > "$work/jalv.log" 2>&1 &
    else
        HOME="$work/home" LV2_PATH="$bundle_dir" DISPLAY=":65535" \
            "${pin[@]}" jalv -n "$client" -x "$uri" <&3 > "$work/jalv.log" 2>&1 &
    fi
    jalv_pid=$!
    for _ in $(seq 200); do
        jack_lsp 2>/dev/null | grep -q "^$client:" && break
        sleep 0.1
    done
    sleep 3 # the preset and its sources load, the editor opens
    if [[ "$case" == chord* ]]; then
        "${pin[@]}" "$build/bench/plugin/vessik-jack-chord" --target "$client" --notes 16 > "$work/chord.log" 2>&1 &
        chord_pid=$!
        for _ in $(seq 200); do grep -q holding "$work/chord.log" && break; sleep 0.1; done
        grep -q holding "$work/chord.log" || fail "the chord did not start: $(cat "$work/chord.log")"
    fi
    sleep 2 # attacks over, the sustain held; without notes, the tails gone

    local before after main_before main_after start end
    before=$(cpu_seconds "/proc/$jalv_pid/stat")
    main_before=$(cpu_seconds "/proc/$jalv_pid/task/$jalv_pid/stat")
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_seconds "/proc/$jalv_pid/stat")
    main_after=$(cpu_seconds "/proc/$jalv_pid/task/$jalv_pid/stat")
    end=$(date +%s.%N)
    kill -0 "$jalv_pid" || fail "jalv ended early: $(cat "$work/jalv.log")"

    stop "$chord_pid"; chord_pid=""
    stop "$jalv_pid"; jalv_pid=""
    exec 3>&-
    stop "$jackd_pid"; jackd_pid=""
    awk -v a="$after" -v b="$before" -v ma="$main_after" -v mb="$main_before" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.4f %.4f\n", (a - b) / (e - s), (ma - mb) / (e - s) }'
}

"${pin[@]}" Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(cat "$work/display")"

cases=(idle idle+editor chord chord+editor)
declare -A figures mains
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to cores $cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)"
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

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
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

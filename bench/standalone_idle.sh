#!/usr/bin/env bash
# The standalone program's CPU use at rest, for one or more builds of it side
# by side (say, before and after a change). Not part of CI.
#
# Each program starts on a private X server (Xvfb of 1200 x 800, with GLX:
# the touch keyboard draws with Mesa's software OpenGL,
# LIBGL_ALWAYS_SOFTWARE=1), a private JACK server with the dummy driver
# (48 kHz, periods of 1024 frames, no real-time rights) and a fresh home
# whose Music folder holds the factory content, in its default window of
# 1150 x 740. It is left alone as it opens: the panel area collapsed, no
# note, no pointer over it. After it has settled, its CPU time (every thread,
# from /proc/<pid>/stat) is read over the measured seconds and printed as
# percent of one core, with the threads that took the most. Programs run one
# after the other, round after round, each pinned to the cores given.
#
#   bench/standalone_idle.sh [--rounds N] [--seconds S] [--settle S] [--cpus LIST] MUSIC PROGRAM...
#     MUSIC         the folder standing for the Music folder (build/factory)
#     PROGRAM       a built standalone program
#     --rounds N    rounds (1)
#     --seconds S   measured seconds (20)
#     --settle S    seconds between the start and the measurement (10)
#     --cpus LIST   taskset's core list for the program (0-7)
#
# Everything it starts is stopped by process id when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/support/jack_session.sh" # stop, start_jackd
source "$here/../tests/editor/window_session.sh" # start_display

rounds=1
seconds=20
settle=10
cpus=0-7
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --settle) settle=$2; shift ;;
        --cpus) cpus=$2; shift ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) args+=("$1") ;;
    esac
    shift
done
[ ${#args[@]} -ge 2 ] || { echo "usage: $0 [--rounds N] [--seconds S] [--settle S] [--cpus LIST] MUSIC PROGRAM..." >&2; exit 2; }
music=$(cd "${args[0]}" && pwd)
programs=("${args[@]:1}")
for program in "${programs[@]}"; do
    [ -x "$program" ] || { echo "not a program: $program" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-standalone-idle.XXXXXX")
xvfb_pid="" jackd_pid="" program_pid=""
trap 'stop "$xvfb_pid"; rm -rf "$work"' EXIT
pin=(taskset -c "$cpus")

start_display "$work"
[ -n "${DISPLAY:-}" ] && [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }

# CPU clock ticks so far of a process or a thread: its stat file.
ticks() {
    awk '{ print $14 + $15 }' "$1" 2>/dev/null || echo 0
}

# measure PROGRAM: prints the percent of one core, then the busiest threads.
measure() {
    local program=$1 hz start end
    # A subshell: the script's own exit trap does not see these processes.
    trap 'stop "$program_pid"; stop "$jackd_pid"' EXIT
    hz=$(getconf CLK_TCK)
    rm -rf "$work/home" && mkdir -p "$work/home" && ln -s "$music" "$work/home/Music"
    start_jackd "vessik-idle-$$-$RANDOM" "$work/jackd.log"
    for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done

    HOME="$work/home" LIBGL_ALWAYS_SOFTWARE=1 "${pin[@]}" "$program" > "$work/program.log" 2>&1 &
    program_pid=$!
    sleep "$settle"
    kill -0 "$program_pid" || { echo "the program ended early:" >&2; cat "$work/program.log" >&2; exit 1; }

    declare -A before
    for task in /proc/"$program_pid"/task/*; do
        before[$task]=$(ticks "$task/stat")
    done
    start=$(ticks "/proc/$program_pid/stat")
    sleep "$seconds"
    end=$(ticks "/proc/$program_pid/stat")
    local threads=""
    for task in /proc/"$program_pid"/task/*; do
        local now name
        now=$(ticks "$task/stat")
        name=$(cat "$task/comm" 2>/dev/null || echo "?")
        threads+="$(( now - ${before[$task]:-0} )) $name"$'\n'
    done
    awk -v t="$(( end - start ))" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.1f\n", 100 * t / hz / s }'
    printf '%s' "$threads" | sort -rn | head -n 4 | awk -v hz="$hz" -v s="$seconds" \
        '$1 > 0 { n = $1; $1 = ""; printf "  %s %.1f %%\n", substr($0, 2), 100 * n / hz / s }'

}

echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to cores $cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    for p in "${!programs[@]}"; do
        result=$(measure "${programs[$p]}")
        echo "round $round: program $((p + 1)) (${programs[$p]}): $(head -n 1 <<< "$result") % of one core over $seconds s (load $(cut -d' ' -f1 /proc/loadavg))"
        tail -n +2 <<< "$result"
    done
done

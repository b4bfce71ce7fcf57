# Sourced by the host measurement scripts (bench/host_cost.sh,
# bench/editor_cost.sh): one case of a synth in jalv on a private JACK
# server with the dummy driver (48 kHz, periods of 128 frames, no real-time
# rights), its CPU time read from /proc, every process pinned to the cores
# in host_cpus. The caller sets host_work (a scratch folder) and calls
# host_session_start first and host_session_stop at the end (an exit trap).
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/jack_session.sh" # stop

host_cpus=${host_cpus:-0-7}
xvfb_pid="" jackd_pid="" jalv_pid="" chord_pid="" host_display=""

# Starts the X server that jalv.gtk3 shows the editor on.
host_session_start() {
    taskset -c "$host_cpus" Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$host_work/display" > "$host_work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$host_work/display" ] && break; sleep 0.05; done
    host_display=":$(cat "$host_work/display")"
}

host_session_stop() {
    stop "$chord_pid"
    stop "$jalv_pid"
    stop "$jackd_pid"
    stop "$xvfb_pid"
    exec 3>&- || true
}

# CPU seconds so far of a process (every thread), or of one thread: its stat file.
cpu_seconds() {
    awk -v tick="$(getconf CLK_TCK)" '{ print ($14 + $15) / tick }' "$1"
}

# Inside measure_case (a subshell, whose process ids the exit trap does not
# see): stops what it started, then fails.
host_case_fails() {
    echo "$1" >&2
    stop "$chord_pid"
    stop "$jalv_pid"
    stop "$jackd_pid"
    exit 1
}

# measure_case URI LV2_PATH MUSIC CHORD_TOOL SECONDS CASE: the plug-in URI
# loaded from LV2_PATH with MUSIC as the home's Music folder, in CASE (idle,
# chord, chord:N, idle+editor or chord+editor; the chord, of 16 notes or of
# N, held by CHORD_TOOL), over
# SECONDS of audio. Prints the jalv process's CPU seconds per audio second,
# then its main thread's (which runs the editor when it is shown).
measure_case() {
    local uri=$1 lv2_path=$2 music=$3 chord_tool=$4 seconds=$5 case=$6 client="cost-under-test"
    local pin=(taskset -c "$host_cpus")
    rm -rf "$host_work/home" && mkdir -p "$host_work/home" && ln -s "$music" "$host_work/home/Music"
    export JACK_DEFAULT_SERVER="vessik-cost-$$-$RANDOM"
    "${pin[@]}" jackd --no-realtime --timeout 10000 --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 > "$host_work/jackd.log" 2>&1 &
    jackd_pid=$!
    sleep 1

    rm -f "$host_work/commands"
    mkfifo "$host_work/commands"
    exec 3<> "$host_work/commands"
    if [[ "$case" == *editor* ]]; then
        HOME="$host_work/home" LV2_PATH="$lv2_path" LIBGL_ALWAYS_SOFTWARE=1 DISPLAY="$host_display" \
            "${pin[@]}" jalv.gtk3 -n "$client" "$uri" <&3 > "$host_work/jalv.log" 2>&1 &
    else
        HOME="$host_work/home" LV2_PATH="$lv2_path" DISPLAY=":65535" \
            "${pin[@]}" jalv -n "$client" -x "$uri" <&3 > "$host_work/jalv.log" 2>&1 &
    fi
    jalv_pid=$!
    for _ in $(seq 200); do
        jack_lsp 2>/dev/null | grep -q "^$client:" && break
        sleep 0.1
    done
    sleep 3 # the preset and its sources load, the editor opens
    if [[ "$case" == chord* ]]; then
        local notes=16
        [[ "$case" =~ ^chord:([0-9]+) ]] && notes=${BASH_REMATCH[1]}
        "${pin[@]}" "$chord_tool" --target "$client" --notes "$notes" > "$host_work/chord.log" 2>&1 &
        chord_pid=$!
        for _ in $(seq 200); do grep -q holding "$host_work/chord.log" && break; sleep 0.1; done
        grep -q holding "$host_work/chord.log" || host_case_fails "the chord did not start: $(cat "$host_work/chord.log")"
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
    kill -0 "$jalv_pid" || host_case_fails "jalv ended early: $(cat "$host_work/jalv.log")"

    stop "$chord_pid"; chord_pid=""
    stop "$jalv_pid"; jalv_pid=""
    exec 3>&-
    stop "$jackd_pid"; jackd_pid=""
    awk -v a="$after" -v b="$before" -v ma="$main_after" -v mb="$main_before" -v s="$start" -v e="$end" \
        'BEGIN { printf "%.4f %.4f\n", (a - b) / (e - s), (ma - mb) / (e - s) }'
}

# The median of the numbers on standard input (separated by spaces or lines).
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

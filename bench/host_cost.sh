#!/usr/bin/env bash
# What the instrument costs in a real LV2 host, against a reference synth
# from Debian (ZynAddSubFX's default patch, package zynaddsubfx-lv2, which
# this script installs with apt-get when it is missing). Not part of CI.
#
# Each case runs jalv on a private JACK server with the dummy driver
# (48 kHz, periods of 128 frames, no real-time rights), lets it settle, then
# reads the jalv process's CPU time (user + system, every thread) over
# SECONDS of wall time, which the dummy driver turns into as many seconds of
# audio: the figure is CPU seconds per audio second (bench/host_session.sh).
# Cases:
#   idle        loaded and silent ("Synth/Default" for the instrument, the
#               default patch for the reference)
#   chord:1     one note held (vessik-jack-chord), what starting to sound costs
#   chord:8     an 8-note chord held
#   chord       a 16-note chord held
#   idle+editor, chord+editor   the instrument with its editor shown by
#               jalv.gtk3 on a private X server (Xvfb)
# The cases run interleaved, round after round, so that a machine whose load
# changes shows it in every case alike; the medians are printed at the end,
# each round's figures as they come.
#
#   bench/host_cost.sh [--rounds N] [--seconds S] [--build DIR] [--before DIR] [--cpus LIST] [--no-editor]
#     --rounds N    rounds of every case (3)
#     --seconds S   measured seconds per case (10)
#     --build DIR   the release build with the LV2 bundle, the factory
#                   content and vessik-jack-chord (build/)
#     --before DIR  another build's LV2 bundle (an older commit), whose idle
#                   and chord cases ("before ...") join every round, so that
#                   a change is measured before and after in one run
#     --cpus LIST   taskset's core list for every process started (all)
#     --no-editor   leaves out the two editor cases
#
# Everything it starts is stopped by process id when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

rounds=3
seconds=10
build="$root/build"
before_build=""
editor=1
host_cpus="0-$(($(nproc --all) - 1))"
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        --build) build=$2; shift ;;
        --before) before_build=$2; shift ;;
        --cpus) host_cpus=$2; shift ;;
        --no-editor) editor=0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
source "$here/host_session.sh"
# jalv takes the bundles' folders as URIs, which must be absolute.
build=$(cd "$build" && pwd)
[ -z "$before_build" ] || before_build=$(cd "$before_build" && pwd)

vessik_uri="https://brisko.example/plugins/tevarind-vessik"
zyn_uri="http://zynaddsubfx.sourceforge.net"
bundle_of() { dirname "$(find "$1" -maxdepth 6 -type d -name 'Tevarind Vessik.lv2' | head -n 1)"; }
bundle_dir=$(bundle_of "$build")
music="$build/factory"
chord_tool="$build/bench/plugin/vessik-jack-chord"
[ -d "$bundle_dir/Tevarind Vessik.lv2" ] || { echo "no LV2 bundle under $build" >&2; exit 1; }
[ -x "$chord_tool" ] || { echo "no $chord_tool: build the release build first" >&2; exit 1; }
if [ -n "$before_build" ]; then
    before_bundle_dir=$(bundle_of "$before_build")
    [ -d "$before_bundle_dir/Tevarind Vessik.lv2" ] || { echo "no LV2 bundle under $before_build" >&2; exit 1; }
fi

if [ ! -d /usr/lib/lv2/ZynAddSubFX.lv2 ]; then
    echo "installing zynaddsubfx-lv2 (the reference synth)"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends zynaddsubfx-lv2 > /dev/null
fi

host_work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-host-cost.XXXXXX")
trap 'host_session_stop; rm -rf "$host_work"' EXIT
host_session_start

# measure SYNTH CASE: prints the CPU seconds per audio second.
measure() {
    local measured
    case "$1" in
        zyn) measured=$(measure_case "$zyn_uri" "/usr/lib/lv2" "$music" "$chord_tool" "$seconds" "$2") ;;
        before) measured=$(measure_case "$vessik_uri" "$before_bundle_dir:/usr/lib/lv2" "$music" "$chord_tool" "$seconds" "$2") ;;
        *) measured=$(measure_case "$vessik_uri" "$bundle_dir:/usr/lib/lv2" "$music" "$chord_tool" "$seconds" "$2") ;;
    esac
    echo "${measured% *}"
}

cases=("vessik idle" "zyn idle" "vessik chord:1" "zyn chord:1" "vessik chord:8" "zyn chord:8" "vessik chord" "zyn chord")
[ "$editor" -eq 1 ] && cases+=("vessik idle+editor" "vessik chord+editor")
[ -n "$before_build" ] && cases+=("before idle" "before chord:1" "before chord:8" "before chord")
declare -A figures
echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to cores $host_cpus, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
    for c in "${cases[@]}"; do
        figure=$(measure $c)
        figures[$c]="${figures[$c]:-} $figure"
        echo "round $round: $c: $figure CPU s per audio s"
    done
done

echo "medians of $rounds rounds (CPU seconds per audio second), load average now $(cut -d' ' -f1-3 /proc/loadavg):"
for c in "${cases[@]}"; do
    printf '  %-22s %s\n' "$c" "$(echo "${figures[$c]}" | median)"
done
# ratio SYNTH: each case's median against the reference's, with the spread
# (lowest and highest round) of both.
spread() { echo "${figures[$1]}" | tr ' ' '\n' | grep -v '^$' | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s .. %s", lo, hi }'; }
ratios() {
    for c in idle chord:1 chord:8 chord; do
        local ours ref
        ours=$(echo "${figures[$1 $c]}" | median); ref=$(echo "${figures[zyn $c]}" | median)
        awk -v o="$ours" -v r="$ref" -v c="$c" -v s="$1" -v so="$(spread "$1 $c")" -v sr="$(spread "zyn $c")" \
            'BEGIN { printf "%s %s against the reference: %.2f x (%.4f / %.4f; rounds %s / %s)\n", s, c, o / r, o, r, so, sr }'
        # On a machine whose speed drifts from minute to minute (a virtual
        # one's neighbours), each round's own ratio (the reference measured
        # within a minute of it) holds better than the ratio of medians.
        local own
        own=$(paste <(echo "${figures[$1 $c]}" | tr ' ' '\n' | grep -v '^$') \
                    <(echo "${figures[zyn $c]}" | tr ' ' '\n' | grep -v '^$') | awk '{ printf "%.2f\n", $1 / $2 }')
        echo "  each round's ratio: $(echo "$own" | tr '\n' ' ')(median $(echo "$own" | median) x)"
    done
}
ratios vessik
[ -n "$before_build" ] && ratios before
if [ "$editor" -eq 1 ]; then
    vi=$(echo "${figures[vessik idle]}" | median); vc=$(echo "${figures[vessik chord]}" | median)
    vie=$(echo "${figures[vessik idle+editor]}" | median); vce=$(echo "${figures[vessik chord+editor]}" | median)
    awk -v vi="$vi" -v vc="$vc" -v vie="$vie" -v vce="$vce" 'BEGIN {
        printf "the editor adds: %.0f %% idle, %.0f %% with the chord\n", 100 * (vie - vi) / vi, 100 * (vce - vc) / vc
    }'
fi

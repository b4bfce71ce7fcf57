#!/usr/bin/env bash
# What starting to sound costs in instructions, which the load of the
# machine does not change: valgrind's callgrind counts the instructions of
# `vessik-render` inside `processBlock` for four passages on a preset, in
# blocks of 128 at 48 kHz:
#   idle, S and 2 S seconds    the preset loaded, no note (a MIDI file whose
#                              only event is a note-off at the end)
#   one note, S and 2 S        note 60 at velocity 100 held throughout
# The longer passage minus the shorter one, over S, is a steady second of
# each (start-up, loading and the attack cancel out); one note's minus the
# idle one's is the step from idle to one note, in instructions per audio
# second. Prints that, then the functions that make it (self counts, those
# above 0.3 M per second). Not part of CI; needs valgrind and python3.
#
#   bench/note_step_instructions.sh [--build DIR] [--render FILE] [--preset CATEGORY/NAME] [--seconds S]
#     --build DIR     the release build holding vessik-render and the factory content (build/)
#     --render FILE   another vessik-render (an older commit's) to count, on the same content
#     --preset P      a factory preset ("Synth/Default")
#     --seconds S     the shorter passage (3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
preset="Synth/Default"
seconds=3
render=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift ;;
        --render) render=$2; shift ;;
        --preset) preset=$2; shift ;;
        --seconds) seconds=$2; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
render=${render:-"$build/tools/vessik-render/vessik-render"}
preset_file="$build/factory/Brisko/Tevarind Vessik/presets/Brisko/$preset.tevarind2preset"
[ -x "$render" ] || { echo "no $render: build the release build first" >&2; exit 1; }
[ -f "$preset_file" ] || { echo "no preset $preset_file" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vessik-note-step.XXXXXX")
trap 'rm -rf "$work"' EXIT
long=$(awk -v s="$seconds" 'BEGIN { print 2 * s }')

# A MIDI file (120 bpm, 480 ticks a beat) whose only event is a note-off at T s.
silent_midi() {
    python3 - "$1" "$2" <<'EOF'
import struct, sys
def vlq(n):
    b = [n & 0x7f]; n >>= 7
    while n: b.append((n & 0x7f) | 0x80); n >>= 7
    return bytes(reversed(b))
track = vlq(0) + b'\xff\x51\x03' + (500000).to_bytes(3, 'big')
track += vlq(int(round(float(sys.argv[2]) * 960))) + b'\x80\x3c\x00' + vlq(0) + b'\xff\x2f\x00'
open(sys.argv[1], 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(track)) + track)
EOF
}
silent_midi "$work/idle-short.mid" "$seconds"
silent_midi "$work/idle-long.mid" "$long"

count() {
    local name=$1; shift
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" \
        --toggle-collect='CalveronAudioProcessor::processBlock*' \
        "$render" --block 128 --tail 0 --preset "$preset_file" "$@" "$work/$name.wav" > "$work/$name.log" 2>&1
}
count idle-short --midi "$work/idle-short.mid" &
count idle-long --midi "$work/idle-long.mid" &
count note-short --note 60 --seconds "$seconds" &
count note-long --note 60 --seconds "$long" &
wait

python3 - "$work" "$seconds" "$preset" <<'EOF'
import collections, re, subprocess, sys
work, seconds, preset = sys.argv[1], float(sys.argv[2]), sys.argv[3]
def self_counts(name):
    out = subprocess.run(['callgrind_annotate', '--threshold=100', '--inclusive=no', f'{work}/{name}.out'],
                         capture_output=True, text=True, check=True).stdout
    counts = collections.Counter()
    for line in out.splitlines():
        m = re.match(r'\s*([\d,]+)\s+\([^)]*\)\s+(.*)', line)
        if m:
            counts[m.group(2)] += int(m.group(1).replace(',', ''))
    return counts
c = {n: self_counts(n) for n in ('idle-short', 'idle-long', 'note-short', 'note-long')}
per_second = lambda kind, k: (c[kind + '-long'][k] - c[kind + '-short'][k]) / seconds
total = 'PROGRAM TOTALS'
idle, note = per_second('idle', total), per_second('note', total)
print(f'"{preset}", blocks of 128 at 48 kHz, instructions per audio second inside processBlock:')
print(f'  idle {idle / 1e6:.1f} M, one note {note / 1e6:.1f} M, the step from idle to one note {(note - idle) / 1e6:.1f} M')
rows = sorted(((per_second('note', k) - per_second('idle', k), k) for k in c['note-long'] if k != total), reverse=True)
for step, name in rows:
    if step < 0.3e6:
        break
    name = re.sub(r'^\?\?\?:', '', name)
    print(f'  {step / 1e6:6.2f} M  {name[:110]}')
EOF

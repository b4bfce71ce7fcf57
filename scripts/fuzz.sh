#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) in
# build-fuzz/, seeds them from the factory content the release build made
# (build/factory, run scripts/build.sh first) and runs them.
#   scripts/fuzz.sh                       build and seed only
#   scripts/fuzz.sh <target> [seconds]    build, seed, run one target (default 600 s)
#   scripts/fuzz.sh all [seconds]         build, seed, run every target side by side
# Targets: fuzz_document fuzz_bank fuzz_factory_archive fuzz_curve fuzz_sample fuzz_loop fuzz_source_set.
# Findings go to build-fuzz/findings/<target>/, logs to build-fuzz/<target>.log.
# Not part of CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
factory="$root/build/factory"
targets=(fuzz_document fuzz_bank fuzz_factory_archive fuzz_curve fuzz_sample fuzz_loop fuzz_source_set)

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DVESSIK_FUZZ=ON -DVESSIK_WERROR=OFF -DVESSIK_PLUGIN=OFF -DVESSIK_BENCHMARKS=OFF > /dev/null
cmake --build "$dir" --parallel "${FUZZ_JOBS:-3}" --target "${targets[@]}"

if [ ! -d "$factory" ]; then
    echo "no factory content in $factory: run scripts/build.sh first" >&2
    exit 1
fi

# Seeds: the factory presets as files and as host states; each factory bank
# category as a bank file; a small factory archive (presets, the smallest
# sources, the loop); every curve of the factory presets as a curve file.
seeds="$dir/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_document,fuzz_bank,fuzz_factory_archive,fuzz_curve,fuzz_sample,fuzz_loop,fuzz_source_set}
python3 - "$factory" "$seeds" <<'PY'
import io, os, struct, sys, zipfile, xml.etree.ElementTree as ET
factory, seeds = sys.argv[1], sys.argv[2]
root = os.path.join(factory, "Brisko", "Tevarind Vessik")
presets = []
for folder, _, files in os.walk(os.path.join(root, "presets")):
    for name in sorted(files):
        if name.endswith(".tevarind2preset"):
            presets.append(os.path.join(folder, name))
for i, path in enumerate(presets):
    data = open(path, "rb").read()
    open(os.path.join(seeds, "fuzz_document", "preset%d" % i), "wb").write(data)
    state = struct.pack("<II", 0x21324356, len(data) + 1) + data + b"\0"
    open(os.path.join(seeds, "fuzz_document", "state%d" % i), "wb").write(state)
    # A curve file from each curve the preset holds.
    for j, curve in enumerate(ET.fromstring(data).iter()):
        if curve.tag not in ("eg_curve", "lfo_curve", "transform_curve"):
            continue
        doc = ET.Element("tevarind2_curve_preset", version="1.0", name="c")
        body = ET.SubElement(doc, "curve", size=str(len(curve.findall("segment"))))
        for s in curve.findall("segment"):
            ET.SubElement(body, "segment", dict(s.attrib))
        open(os.path.join(seeds, "fuzz_curve", "curve%d_%d" % (i, j)), "wb").write(ET.tostring(doc, encoding="utf-8", xml_declaration=True))
categories = {}
for path in presets:
    categories.setdefault(os.path.dirname(path), []).append(path)
for i, (folder, paths) in enumerate(sorted(categories.items())):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for p in paths:
            z.write(p, os.path.basename(folder) + "/" + os.path.basename(p))
    open(os.path.join(seeds, "fuzz_bank", "bank%d" % i), "wb").write(out.getvalue())
small = []
for folder, _, files in os.walk(os.path.join(root, "sources")):
    for name in files:
        small.append(os.path.join(folder, name))
small = sorted(small, key=os.path.getsize)[:2]
out = io.BytesIO()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for p in presets[:3] + small:
        z.write(p, os.path.relpath(p, root))
open(os.path.join(seeds, "fuzz_factory_archive", "archive0"), "wb").write(out.getvalue())
# Audio files: mono and stereo WAVs, one with a sampler chunk (a loop and a
# root note) and one with cue points.
import math, wave
def wav(path, channels, extra=b""):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels); w.setsampwidth(2); w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.1))) * channels for i in range(600)))
    data = buf.getvalue() + extra
    data = data[:4] + struct.pack("<I", len(data) - 8) + data[8:]
    open(path, "wb").write(data)
smpl = struct.pack("<9I", 0, 0, 45351, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 0, 0, 100, 500, 0, 0)
cue = struct.pack("<I", 2) + b"".join(struct.pack("<II4sIII", i, 0, b"data", 0, 0, o) for i, o in ((1, 120), (2, 480)))
wav(os.path.join(seeds, "fuzz_sample", "mono.wav"), 1)
wav(os.path.join(seeds, "fuzz_sample", "stereo.wav"), 2)
wav(os.path.join(seeds, "fuzz_sample", "sampler.wav"), 1, b"smpl" + struct.pack("<I", len(smpl)) + smpl)
wav(os.path.join(seeds, "fuzz_sample", "cues.wav"), 1, b"cue " + struct.pack("<I", len(cue)) + cue)
PY
# Audio files of every other format read, from a synthesised tone (sox,
# lame): AIFF (and AIFF-C), FLAC of 16 and 24 bits, Ogg Vorbis, MP3 of
# MPEG 1 and 2 in joint stereo and mono; the two frames of intensity stereo
# the tests keep, and the factory's loop. The loop import reads the same.
tone="$seeds/tone.wav"
sox -n -r 22050 -c 2 -b 16 "$tone" synth 0.2 sine 440 sine 660 vol 0.5
audio="$seeds/fuzz_sample"
sox "$tone" -e floating-point -b 32 "$audio/float.wav"
sox "$tone" "$audio/tone.aiff"
sox "$tone" -e floating-point -b 32 "$audio/float.aifc"
sox "$tone" "$audio/tone16.flac"
sox "$tone" -b 24 -c 1 "$audio/mono24.flac"
sox "$tone" -C 0 "$audio/tone.ogg"
lame --quiet -m j -b 64 "$tone" "$audio/joint.mp3"
lame --quiet -m m -b 32 --resample 16 "$tone" "$audio/mono-mpeg2.mp3"
cp "$root/tests/data/audio/intensity-stereo.mp3" "$audio/"
head -c 16384 "$factory/Brisko/Tevarind Vessik/loops/tabla.mp3" > "$audio/tabla-start.mp3"
rm "$tone"
cp "$audio"/* "$seeds/fuzz_loop/"

# Source files: the two smallest factory sets.
for name in "Synth/Sine" "Waves/Square"; do
    cp "$factory/Brisko/Tevarind Vessik/sources/$name.tvset" "$seeds/fuzz_source_set/$(basename "$name").tvset"
done

run() {
    local target=$1 seconds=$2
    local corpus="$dir/corpus/$target" findings="$dir/findings/$target"
    mkdir -p "$corpus" "$findings"
    "$dir/tests/fuzz/$target" "$corpus" "$seeds/$target" -max_total_time="$seconds" -max_len=262144 \
        -rss_limit_mb=4096 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" > "$dir/$target.log" 2>&1
}

case "${1:-}" in
    "") exit 0 ;;
    all)
        pids=()
        for t in "${targets[@]}"; do run "$t" "${2:-600}" & pids+=($!); done
        status=0
        for p in "${pids[@]}"; do wait "$p" || status=1; done
        exit $status ;;
    *) run "$1" "${2:-600}" ;;
esac

#!/usr/bin/env bash
# Builds the update answer's libFuzzer target with clang (AddressSanitizer and
# UBSan) and runs it.
#   scripts/fuzz-update-document.sh [seconds]     (default 600)
# The program and its corpus go to build-fuzz/update-document/; the corpus is
# seeded with a few answers of the expected shape.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-600}"
out="$root/build-fuzz/update-document"
mkdir -p "$out/corpus" "$out/obj"
modules=/usr/share/juce/modules

flags=(-std=c++17 -O1 -g -fsanitize=fuzzer-no-link,address,undefined
       -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DJUCE_MODULE_AVAILABLE_juce_core=1
       -DJUCE_USE_CURL=0 -DJUCE_STANDALONE_APPLICATION=0 -DNDEBUG=1
       -I"$root" -isystem "$modules")

if [ ! -f "$out/obj/juce_core.o" ]; then
    clang++ "${flags[@]}" -w -c "$modules/juce_core/juce_core.cpp" -o "$out/obj/juce_core.o"
fi
clang++ "${flags[@]}" -c "$root/editor/shell/UpdateDocument.cpp" -o "$out/obj/UpdateDocument.o"
clang++ "${flags[@]}" -c "$root/tests/editor/fuzz/UpdateDocumentFuzz.cpp" -o "$out/obj/UpdateDocumentFuzz.o"
clang++ -fsanitize=fuzzer,address,undefined "$out/obj/"*.o -o "$out/update_document_fuzz" -lpthread -ldl -lrt -lz

printf '{"version": "1.2.3"}' > "$out/corpus/seed-1"
printf '{"version": 2, "notes": ["a", {"b": null}]}' > "$out/corpus/seed-2"
printf '{"v": "[[[", "version": " 1.1.10 "}' > "$out/corpus/seed-3"

"$out/update_document_fuzz" -max_total_time="$seconds" -max_len=5000 -timeout=5 "$out/corpus"

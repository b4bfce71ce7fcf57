#!/usr/bin/env bash
# Builds and runs the instrument's main job. Until the instrument itself
# exists this runs the engine demonstration: a tone becomes a spectral model,
# a ".tvset" set file, and sine resynthesis written as WAV files into
# build/demo/, with what was measured printed.
#   scripts/run.sh                      the demonstration
#   scripts/run.sh --set <file.tvset>   render an existing set instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/tools/tvset-demo/tvset-demo" --out "$root/build/demo" "$@"

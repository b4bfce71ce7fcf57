#!/usr/bin/env bash
# Builds and runs the instrument's main job. Until the instrument itself
# exists this runs the engine demonstration tool on real data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
echo "Nothing to run yet: the engine tools arrive with the engine." >&2
exit 1

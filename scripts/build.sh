#!/usr/bin/env bash
# Installs what is missing, configures and builds.
#   scripts/build.sh              release build in build/
#   scripts/build.sh --sanitize   AddressSanitizer + UBSan build of the headless parts in build-asan/
#   scripts/build.sh --tsan       ThreadSanitizer build of the headless parts in build-tsan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

variant=release
for arg in "$@"; do
    case "$arg" in
        --sanitize) variant=asan ;;
        --tsan) variant=tsan ;;
        *) echo "unknown option: $arg" >&2; exit 2 ;;
    esac
done

"$root/scripts/install-deps.sh"

# Let ccache share objects between checkouts of the project in one folder.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

jobs=$(nproc)
case "$variant" in
    release)
        dir="$root/build"
        options=(-DCMAKE_BUILD_TYPE=Release) ;;
    asan)
        dir="$root/build-asan"
        options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIK_SANITIZE=ON
                 -DVESSIK_BENCHMARKS=OFF -DVESSIK_PLUGIN=OFF) ;;
    tsan)
        dir="$root/build-tsan"
        options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESSIK_TSAN=ON
                 -DVESSIK_BENCHMARKS=OFF -DVESSIK_PLUGIN=OFF) ;;
esac

cmake -S "$root" -B "$dir" -G Ninja "${options[@]}"
cmake --build "$dir" --parallel "$jobs"

#!/usr/bin/env bash
# Builds (see build.sh) and runs the tests.
#   scripts/test.sh               release build, every test
#   scripts/test.sh --sanitize    the headless tests under AddressSanitizer + UBSan
#   scripts/test.sh --tsan        the threading tests under ThreadSanitizer
# Extra arguments after -- go to ctest (for example: -- -L engine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_args=()
ctest_args=()
dir="$root/build"
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) build_args+=(--sanitize); dir="$root/build-asan" ;;
        --tsan) build_args+=(--tsan); dir="$root/build-tsan"; ctest_args+=(-L threads) ;;
        --) shift; ctest_args+=("$@"); break ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

"$root/scripts/build.sh" "${build_args[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" "${ctest_args[@]}"

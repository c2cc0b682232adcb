#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test. Exits non-zero on any failure.
# Extra arguments go to ctest (for example: ./test.sh -L unit -R Ini).
# ./test.sh --tsan [ctest args] instead builds the ThreadSanitizer configuration
# and runs the threaded suites (scripts/tsan.sh).
set -euo pipefail
source "$(dirname "$0")/scripts/env.sh"
cd "$ROOT"
./scripts/install-deps.sh
if [ "${1:-}" = "--tsan" ]; then shift; exec ./scripts/tsan.sh "$@"; fi

BUILD="$ROOT/build/test"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DPALOMER_TESTS=ON -DPALOMER_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

status=0
# The folders of palomer/ include each other in one direction only, and
# their libraries link as the map of palomer/README.md says.
./scripts/check-include-cycles.sh || status=1
./scripts/check-folder-map.sh || status=1
# Every test runs once: a failure is a finding, never retried.
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" "$@" || status=1

# Fuzz targets: a short run of each under clang's libFuzzer.
if [ $# -eq 0 ] && grep -rqs "palomer_add_fuzzer" fuzz/; then
  FUZZ="$ROOT/build/fuzz"
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$FUZZ" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPALOMER_FUZZ=ON >/dev/null
  cmake --build "$FUZZ" -j "$JOBS" --target fuzzers
  PALOMER_FUZZ_SECONDS="${PALOMER_FUZZ_SECONDS:-10}" \
    ctest --test-dir "$FUZZ" --output-on-failure -j "$(nproc)" -L fuzz || status=1
fi

if [ $status -ne 0 ]; then echo "test.sh: FAILED" >&2; else echo "test.sh: all tests passed"; fi
exit $status

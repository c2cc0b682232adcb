#!/usr/bin/env bash
# Builds the ThreadSanitizer configuration (build/tsan) and runs the threaded
# suites: the net, peer and gui labels. Exits non-zero when a test fails or
# ThreadSanitizer reports a race (a report makes the test exit non-zero).
# Extra arguments go to ctest (for example: scripts/tsan.sh -R Vorevi).
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$ROOT"

BUILD="$ROOT/build/tsan"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DPALOMER_TESTS=ON -DPALOMER_TSAN=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" -L 'net|peer|gui' "$@" || status=1
if [ $status -ne 0 ]; then echo "tsan.sh: FAILED" >&2; else echo "tsan.sh: no race, all tests passed"; fi
exit $status

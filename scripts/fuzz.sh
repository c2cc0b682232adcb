#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every fuzz target for SECONDS each
# (default 60), a few at a time. test.sh keeps its own short run of each.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]
#
# NAMEs pick targets by part of their name (all targets when none is given).
# FUZZ_JOBS sets how many targets run at once (default 3), BUILD_JOBS the
# build's parallel jobs (default 4). Each target keeps what it learns in
# build/fuzz/fuzz-corpus/<target>; the seed corpus in fuzz/ is only read.
# A run's logs, crashing inputs and report.md (target, seconds, executions,
# result) go to build/fuzz/fuzz-runs/<time>/. Exits non-zero when a target
# found a crash, a hang or ran out of memory: keep the input beside the seed
# corpus as regression_<what> once the fault is mended, so the replay tests
# run it.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$ROOT"

SECONDS_EACH="${1:-60}"
shift || true
case "$SECONDS_EACH" in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [NAME...]" >&2; exit 2 ;; esac
PARALLEL="${FUZZ_JOBS:-3}"

BUILD="$ROOT/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DPALOMER_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "${BUILD_JOBS:-4}" --target fuzzers

RUN="$BUILD/fuzz-runs/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$RUN/bin"
# The programs run from a copy, so a rebuild during a long run leaves them be.
targets=()
while IFS=$'\t' read -r name program corpus; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    wanted=0
    for pick in "$@"; do [[ "$name" == *"$pick"* ]] && wanted=1; done
    [ $wanted -eq 1 ] || continue
  fi
  cp "$program" "$RUN/bin/$name"
  printf '%s\t%s\n' "$name" "$corpus" >>"$RUN/targets.txt"
  targets+=("$name")
done <"$BUILD/fuzzers.txt"
if [ ${#targets[@]} -eq 0 ]; then echo "fuzz.sh: no target matches" >&2; exit 2; fi
echo "fuzz.sh: ${#targets[@]} targets, ${SECONDS_EACH} s each, $PARALLEL at a time; output in $RUN"

# One target: fuzz, then write "name<TAB>seconds<TAB>executions<TAB>result".
run_one() {
  local name="$1" corpus="$2"
  local work="$BUILD/fuzz-corpus/$name" out="$RUN/$name"
  mkdir -p "$work" "$out"
  local start end rc=0
  start=$(date +%s)
  "$RUN/bin/$name" -max_total_time="$SECONDS_EACH" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" "$work" ${corpus:+"$corpus"} \
    >"$out/log.txt" 2>&1 || rc=$?
  end=$(date +%s)
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/log.txt" | tail -n 1)
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$out/log.txt" | tail -n 1)
  local result="no crash"
  if [ $rc -ne 0 ]; then
    local found
    found=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
      -o -name 'leak-*' -o -name 'slow-unit-*' \) | head -n 1)
    if [ -n "$found" ]; then
      result="$(basename "$found" | cut -d- -f1): ${found#"$ROOT/"}"
    else
      result="failed (exit $rc, see ${out#"$ROOT/"}/log.txt)"
    fi
  fi
  printf '%s\t%s\t%s\t%s\n' "$name" "$((end - start))" "${execs:-0}" "$result" >"$out/row.txt"
  echo "fuzz.sh: $name: $result"
}

running=0
while IFS=$'\t' read -r name corpus; do
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" "$corpus" &
  running=$((running + 1))
done <"$RUN/targets.txt"
wait || true

status=0
{
  echo "| target | seconds | executions | result |"
  echo "|---|---:|---:|---|"
  while IFS=$'\t' read -r name _; do
    if [ -f "$RUN/$name/row.txt" ]; then
      IFS=$'\t' read -r n secs execs result <"$RUN/$name/row.txt"
    else
      secs=0 execs=0 result="did not run"
    fi
    [ "$result" = "no crash" ] || status=1
    echo "| $name | $secs | $execs | $result |"
  done <"$RUN/targets.txt"
} >"$RUN/report.md"
cat "$RUN/report.md"
exit $status

#!/usr/bin/env bash
# Builds the benchmarks in a release configuration (build/release) and runs
# them, then prints one table: measure, figure, goal, verdict. Each benchmark
# measures its baseline in the same run and prints "VERDICT" lines; their
# logs stay in build/release/bench-logs, their scratch files are removed.
#
#   bench/run.sh [name ...]     names: present grid grid16 grid64 rtsp first dvr avi finish seek idle recycle playback kvplay
#                               (default: all)
# BUILD_JOBS sets the build's parallelism (default 3).
set -u
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/env.sh"
BUILD="$ROOT/build/release"
BIN="$BUILD/bin"
LOGS="$BUILD/bench-logs"
JOBS="${BUILD_JOBS:-3}"

declare -A TARGET=(
  [present]=live_present_bench [grid]=live_view_bench [grid16]=live_view_bench [grid64]=live_view_bench
  [rtsp]=jw_live_bench [first]=live_first_picture_bench [dvr]=vorevi_live_bench [avi]=avi_writer_bench
  [finish]=open_recording_bench
  [seek]=viruzudo_file_seek_bench [idle]=viruzudo_idle_bench [recycle]=recycling_bench
  [playback]=playback_bench [kvplay]=kvplayer_play_bench)
ORDER=(present grid rtsp first dvr avi finish seek idle recycle playback kvplay)
if [ $# -gt 0 ]; then ORDER=("$@"); fi
for name in "${ORDER[@]}"; do
  if [ -z "${TARGET[$name]:-}" ]; then echo "unknown benchmark: $name" >&2; exit 2; fi
done

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALOMER_TESTS=ON >/dev/null || exit 1
fi
targets=()
for name in "${ORDER[@]}"; do targets+=("${TARGET[$name]}"); done
cmake --build "$BUILD" -j "$JOBS" --target $(printf '%s\n' "${targets[@]}" | sort -u) >/dev/null || {
  echo "the benchmarks do not build" >&2
  exit 1
}

export QT_QPA_PLATFORM=offscreen
mkdir -p "$LOGS"
run() {  # name, command...
  local name="$1"
  shift
  echo "== $name: $*" >&2
  "$@" 2>&1 | tee "$LOGS/$name.log" >&2
}
for name in "${ORDER[@]}"; do
  case "$name" in
    present) run present "$BIN/live_present_bench" ;;
    grid) run grid "$BIN/live_view_bench" ;;
    grid16) run grid16 "$BIN/live_view_bench" 10 3 16 ;;
    grid64) run grid64 "$BIN/live_view_bench" 10 3 64 ;;
    rtsp) run rtsp "$ROOT/tests/support/netns-run.sh" "$BIN/jw_live_bench" ;;
    first) run first "$ROOT/tests/support/netns-run.sh" "$BIN/live_first_picture_bench" ;;
    dvr) run dvr "$BIN/vorevi_live_bench" ;;
    avi) run avi "$BIN/avi_writer_bench" ;;
    finish) run finish "$BIN/open_recording_bench" ;;
    seek) run seek "$BIN/viruzudo_file_seek_bench" ;;
    idle) run idle "$BIN/viruzudo_idle_bench" ;;
    recycle) run recycle "$BIN/recycling_bench" ;;
    playback) run playback "$BIN/playback_bench" ;;
    kvplay) run kvplay "$ROOT/tests/support/xvfb-run.sh" "$BIN/kvplayer_play_bench" ;;
  esac
done
rm -rf "$BUILD"/scratch/*bench* 2>/dev/null

echo
printf '%-46s %-14s %-14s %s\n' "measure" "figure" "goal" "verdict"
for name in "${ORDER[@]}"; do
  if ! grep -q '^VERDICT' "$LOGS/$name.log" 2>/dev/null; then
    printf '%-46s %-14s %-14s %s\n' "$name" "-" "-" "FAIL (no figure; see $LOGS/$name.log)"
    continue
  fi
  grep '^VERDICT' "$LOGS/$name.log" | while IFS=$'\t' read -r _ measure figure goal verdict; do
    printf '%-46s %-14s %-14s %s\n' "$measure" "$figure" "$goal" "$verdict"
  done
done

#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder with the given libFuzzer options, e.g.
#   fuzz/run_all.sh build-fuzz -runs=1000000
# ZV_FUZZ_PARALLEL targets at a time (default 3). Each target's log is BUILD/fuzz/logs/<target>.log
# what it finds lands in BUILD/fuzz/corpus/<target>, crashing inputs in BUILD/fuzz/crashes.
# Prints the executions of each target; fails when any target failed.
set -uo pipefail
if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
  echo "usage: fuzz/run_all.sh BUILD_DIR [libFuzzer options...]"
  echo "Runs each fuzz target of BUILD_DIR (configured with -DZV_FUZZ=ON) with the options;"
  echo "ZV_FUZZ_PARALLEL sets how many run at once (default 3)."
  exit $([ $# -lt 1 ] && echo 2 || echo 0)
fi
build=$(cd "$1" && pwd)
shift
src=$(cd "$(dirname "$0")" && pwd)
fz=$build/fuzz
mkdir -p "$fz/logs" "$fz/crashes"

run_one() {
  local name=$1
  shift
  local seeds=("$fz/seeds/$name")
  [ -d "$src/corpus/$name" ] && seeds+=("$src/corpus/$name")
  mkdir -p "$fz/corpus/$name"
  local own=()  # the target's own options (fuzz/CMakeLists.txt); those given here come later
  [ -f "$fz/options/$name" ] && read -ra own <"$fz/options/$name"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fz/bin/$name" -timeout=20 -rss_limit_mb=2560 "${own[@]}" -print_final_stats=1 \
    -artifact_prefix="$fz/crashes/$name-" "$@" "$fz/corpus/$name" "${seeds[@]}" \
    >"$fz/logs/$name.log" 2>&1
  local status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$fz/logs/$name.log" | tail -1)
  printf '%-24s %12s executions  %s\n' "$name" "${runs:-?}" \
    "$([ $status -eq 0 ] && echo ok || echo "FAILED (see $fz/logs/$name.log)")"
  return $status
}
export -f run_one
export fz src

ls "$fz/bin" | xargs -P "${ZV_FUZZ_PARALLEL:-3}" -I{} bash -c 'run_one "$@"' _ {} "$@"

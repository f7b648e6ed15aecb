#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for a bounded time, run by run (one
# per method the target covers, as ZELVO_FUZZ_TYPE=list prints them), starting
# from its committed seeds and regressions. A crash, a hang or an out-of-memory
# stops with an error and leaves the input in fuzz/findings/RUN-….
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_RUN]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-${ZELVO_FUZZ_SECONDS:-15}}
jobs=$(nproc)
mkdir -p fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local exe=$1 run=$2 type=$3 seconds=$4 work=$5
  mkdir -p "$work/$run"
  # Regressions join the working corpus: libFuzzer takes folders, not files, to fuzz from.
  find fuzz/regressions -maxdepth 1 -type f -name "$run-*" -exec cp {} "$work/$run/" \;
  # One allocation may reach 160 MB: an xz stream of preset 9 states a 64 MiB
  # dictionary, which its decoder must hold whatever the size limit.
  if ! ZELVO_FUZZ_TYPE=$type "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=160 \
      -max_len=8192 -artifact_prefix="fuzz/findings/$run-" "$work/$run" "fuzz/corpus/$run" >"$work/$run.log" 2>&1; then
    echo "FAILED: $run"; tail -n 40 "$work/$run.log"; return 1
  fi
  echo "ok: $run ($(grep -Eo 'Done [0-9]+ runs' "$work/$run.log" | tail -n1))"
}
export -f run_one

# Each run as three NUL-terminated fields (program, run, type byte) for xargs.
runs=$work/runs
: >"$runs"
[ -f "$build/fuzz/targets.txt" ] || { echo "FAILED: no fuzz targets in $build/fuzz"; exit 1; }
while read -r name; do
  exe=$build/fuzz/$name
  [ -n "$name" ] && [ -x "$exe" ] || { echo "FAILED: fuzz program $exe is missing"; exit 1; }
  list=$(ZELVO_FUZZ_TYPE=list "$exe")
  while read -r run type; do
    [ -d "fuzz/corpus/$run" ] || { echo "FAILED: no seed folder fuzz/corpus/$run (fuzz/make_seeds.sh)"; exit 1; }
    printf '%s\0%s\0%s\0' "$exe" "$run" "$type" >>"$runs"
  done <<<"$list"
done <"$build/fuzz/targets.txt"
[ -s "$runs" ] || { echo "FAILED: no fuzz targets in $build/fuzz"; exit 1; }
xargs -0 -n 3 -P "$jobs" bash -c 'run_one "$3" "$4" "$5" "$1" "$2"' _ "$seconds" "$work" <"$runs"

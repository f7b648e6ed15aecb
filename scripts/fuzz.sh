#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for a bounded time, starting from
# its committed seeds. A crash, a hang or an out-of-memory stops with an error
# and leaves the input in fuzz/findings/.
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-${ZELVO_FUZZ_SECONDS:-15}}
jobs=$(nproc)
mkdir -p fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_one() {
  local exe=$1 seconds=$2 work=$3
  local name
  name=$(basename "$exe")
  mkdir -p "$work/$name"
  local seeds=(fuzz/corpus/$name)
  [ -d fuzz/regressions/$name ] && seeds+=(fuzz/regressions/$name)
  mkdir -p "${seeds[0]}"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=8192 \
      -artifact_prefix="fuzz/findings/$name-" "$work/$name" "${seeds[@]}" >"$work/$name.log" 2>&1; then
    echo "FAILED: $name"; tail -n 40 "$work/$name.log"; return 1
  fi
  echo "ok: $name ($(grep -Eo 'Done [0-9]+ runs' "$work/$name.log" | tail -n1))"
}
export -f run_one

ls "$build"/fuzz/fuzz_* | grep -v '\.' | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$work"

#!/usr/bin/env bash
# A whole `zelvo encode` process against copying the same file: median wall time
# of several runs and peak memory, on the 16,000,000-byte benchmark inputs.
#   bench/bench_process.sh [BUILD_DIR] [RUNS]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
bench/make_inputs.sh bench/inputs >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # prints "median-seconds peak-KB" of a command run $runs times
  local times=() peak=0 line
  for _ in $(seq "$runs"); do
    line=$(/usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n1)
    times+=("${line% *}")
    [ "${line#* }" -gt "$peak" ] && peak=${line#* }
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | median)" "$peak"
}

printf '%-10s %-16s %10s %10s\n' input command seconds peak_KB
for input in binary text; do
  file=bench/inputs/$input.bin
  read -r s kb < <(measure cp "$file" "$out/copy")
  printf '%-10s %-16s %10s %10s\n' "$input" cp "$s" "$kb"
  for method in shuffle rle compress-64 eliminator-128-fix-high separator; do
    read -r s kb < <(measure "$build/cli/zelvo" encode "$method" "$file" "$out/enc.zlv")
    printf '%-10s %-16s %10s %10s\n' "$input" "$method" "$s" "$kb"
  done
done

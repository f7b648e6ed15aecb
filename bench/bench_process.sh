#!/usr/bin/env bash
# A whole `zelvo encode` process against copying the same file and making the
# copy durable (`cp` then `sync` of the copy; zelvo fsyncs its output before it
# renames it into place): median wall time of several runs, the ratio to cp + sync,
# and peak memory, also as a multiple of the Source, on the 16,000,000-byte
# benchmark inputs.
#   bench/bench_process.sh [BUILD_DIR] [RUNS] [METHODS...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-9}
shift $(($# > 2 ? 2 : $#))
methods=${*:-shuffle rle sort-swap variable-bit separator flatter-64-fix eliminator-64-fix eliminator-128-fix-high compress-64}
bench/make_inputs.sh bench/inputs >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
measure() {  # prints "median-milliseconds peak-KB" of a shell command run $runs times
  local times=() peak=0 start end kb
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    sh -c "$1" >/dev/null 2>&1 || true  # a refused input is timed as it is
    end=$(date +%s%N)
    times+=("$(((end - start) / 1000))")
  done
  /usr/bin/time -o "$out/peak" -f '%M' sh -c "$1" >/dev/null 2>&1 || true
  kb=$(tail -n1 "$out/peak")
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | median | awk '{printf "%.1f", $1 / 1000}')" "$kb"
}

printf '%-8s %-26s %9s %8s %9s %9s\n' input command ms x_cp_sync peak_KB x_source
for input in binary text; do
  file=bench/inputs/$input.bin
  source_kb=$(($(stat -c %s "$file") / 1024))
  read -r base kb < <(measure "cp '$file' '$out/copy' && sync '$out/copy'")
  printf '%-8s %-26s %9s %8s %9s %9s\n' "$input" "cp + sync" "$base" 1.00 "$kb" -
  for method in $methods; do
    read -r ms kb < <(measure "'$build/cli/zelvo' encode -f $method '$file' '$out/enc.zlv'")
    note=""
    "$build/cli/zelvo" encode -f "$method" "$file" "$out/enc.zlv" >/dev/null 2>&1 || note=" (refused)"
    printf '%-8s %-26s %9s %8s %9s %9s\n' "$input" "$method$note" "$ms" "$(awk -v a="$ms" -v b="$base" 'BEGIN {printf "%.2f", a / b}')" \
      "$kb" "$(awk -v a="$kb" -v b="$source_kb" 'BEGIN {printf "%.2f", a / b}')"
  done
done

# Automatic decoding of a chain of four steps of 12 to 14 MB each (from the first
# 12,000,000 bytes, so that the stacked file stays within the Open limit): it
# holds only a step's input and its output besides the file as read, so its peak
# stays near three buffers of a step whatever the chain's length.
echo
printf '%-10s %-16s %10s %10s %10s\n' input chain ms peak_KB step_KB
for input in binary text; do
  head -c 12000000 "bench/inputs/$input.bin" >"$out/part"
  "$build/cli/zelvo" encode -f shuffle,sort-swap,shuffle,eliminator-128-fix-low "$out/part" "$out/chain.zlv"
  step_kb=$(( $(stat -c %s "$out/chain.zlv") / 1024 ))
  read -r s kb < <(measure "'$build/cli/zelvo' auto-decode -f '$out/chain.zlv' '$out/plain'")
  printf '%-10s %-16s %10s %10s %10s\n' "$input" "4 steps" "$s" "$kb" "$step_kb"
done

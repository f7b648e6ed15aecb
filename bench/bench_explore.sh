#!/usr/bin/env bash
# A whole `zelvo bench --sizes-only --then zlib:9` of each 16,000,000-byte
# benchmark input with one worker against 2 and all of them: wall seconds and
# the speed-up over one worker.
#   bench/bench_explore.sh [BUILD_DIR] [INPUTS...]   (default: binary text)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
inputs=("$@")
[ ${#inputs[@]} -eq 0 ] && inputs=(binary text)
bench/make_inputs.sh bench/inputs >/dev/null
all=$(nproc)

seconds() { /usr/bin/time -f '%e' "$@" 2>&1 >/dev/null | tail -n1; }

printf '%-8s %6s %10s %9s\n' input jobs seconds speedup
for input in "${inputs[@]}"; do
  file=bench/inputs/$input.bin
  one=$(seconds "$build/cli/zelvo" bench --sizes-only --then zlib:9 -j 1 --csv "$file")
  printf '%-8s %6s %10s %9s\n' "$input" 1 "$one" 1.00
  for jobs in 2 8 "$all"; do
    s=$(seconds "$build/cli/zelvo" bench --sizes-only --then zlib:9 -j "$jobs" --csv "$file")
    printf '%-8s %6s %10s %9s\n' "$input" "$jobs" "$s" "$(awk -v a="$one" -v b="$s" 'BEGIN {printf "%.2f", a / b}')"
  done
done

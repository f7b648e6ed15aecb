#!/usr/bin/env bash
# zelvo bench at its default timing (--min-time 0.5) against runs ten times as
# long (--min-time 5) on a 16 MB input: the speeds of every method, and how far
# each default figure stands from the long one. Pinned to four processors.
#   bench/bench_steady.sh [BUILD_DIR] [INPUT]   (default build, bench/inputs/binary.bin)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
bench/make_inputs.sh bench/inputs >/dev/null
input=${2:-bench/inputs/binary.bin}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
pin="taskset -c 0-3"
command -v taskset >/dev/null || pin=""
$pin "$build/cli/zelvo" bench --csv "$input" >"$dir/default.csv"
$pin "$build/cli/zelvo" bench --min-time 5 --csv "$input" >"$dir/long.csv"
python3 - "$dir/default.csv" "$dir/long.csv" <<'PY'
import csv, sys
short, long = ({r["candidate"]: r for r in csv.DictReader(open(p))} for p in sys.argv[1:3])
print(f"{'method':<26} {'encode MB/s':>12} {'at 5 s':>10} {'off':>7}   {'decode MB/s':>12} {'at 5 s':>10} {'off':>7}")
worst = 0.0
for name, row in short.items():
    if not row["encode_mb_s"]:
        continue
    cells = []
    for column in ("encode_mb_s", "decode_mb_s"):
        a, b = row[column], long[name][column]
        if a and b:
            off = 100 * (float(a) / float(b) - 1)
            worst = max(worst, abs(off))
            cells.append(f"{float(a):12.1f} {float(b):10.1f} {off:+6.1f}%")
        else:
            cells.append(f"{'':>12} {'':>10} {'':>7}")
    print(f"{name:<26} " + "   ".join(cells))
print(f"largest difference: {worst:.1f} %")
PY

#!/usr/bin/env bash
# The stack search against exhaustive search at depth 2 (none, the 19 single
# transforms and all 361 pairs on the whole file) before zlib:9, on a corpus
# made at run time: 16-bit sampled signals, a table of numbers, text and
# executables from this machine, random bytes. Prints both winners, the search's
# size over the exhaustive best, and wall and processor seconds of both.
#   bench/bench_search.sh [BUILD_DIR] [BYTES] [BACKEND]   (default build 4000000 zlib:9)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
bytes=${2:-4000000}
backend=${3:-zlib:9}
bench/make_inputs.sh bench/inputs >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" "$bytes" <<'PY'
import math, random, struct, sys
out, n = sys.argv[1], int(sys.argv[2])
random.seed(17)
with open(f"{out}/signal.bin", "wb") as f:  # two tones and noise, 16-bit little-endian
    f.write(b"".join(struct.pack("<h", int(8000 * math.sin(i / 50.0) + 3000 * math.sin(i / 7.3) + random.gauss(0, 40)))
                     for i in range(n // 2)))
with open(f"{out}/table.bin", "wb") as f:  # records: time, counter, two small values, an amount
    t, rows = 1_600_000_000, []
    for i in range(n // 16):
        t += random.randint(1, 5)
        rows.append(struct.pack("<IIHHI", t, 1000 + i // 100, random.randint(0, 300), random.randint(0, 9),
                                random.randint(0, 70000)))
    f.write(b"".join(rows))
with open(f"{out}/random.bin", "wb") as f:
    f.write(random.randbytes(n))
PY
head -c "$bytes" bench/inputs/text.bin >"$dir/text.bin"
head -c "$bytes" bench/inputs/binary.bin >"$dir/executables.bin"

run() {  # prints "wall cpu" and leaves the CSV in $dir/out.csv
  /usr/bin/time -f '%e %U %S' "$@" >"$dir/out.csv" 2>"$dir/time" || { cat "$dir/time" >&2; exit 1; }
  awk 'END {printf "%s %.2f\n", $1, $2 + $3}' "$dir/time"
}
best() { sed -n 2p "$dir/out.csv" | awk -F'"' '{ if (NF > 1) { gsub(",", "+", $2); print $2 $3 } else print substr($0, index($0, ",") + 1) }' | cut -d, -f1,2; }

printf '%-12s %-34s %-34s %8s %8s %8s %7s %8s %8s %7s\n' input search_best exhaustive_best vs_best_% \
  search_s exh_s wall_% search_cpu exh_cpu cpu_%
for input in signal table text executables random; do
  read -r sw sc < <(run "$build/cli/zelvo" search --then "$backend" --depth 2 --csv "$dir/$input.bin")
  s=$(best)
  read -r ew ec < <(run "$build/cli/zelvo" search --exhaustive --then "$backend" --depth 2 --csv "$dir/$input.bin")
  e=$(best)
  awk -v i="$input" -v s="$s" -v e="$e" -v sw="$sw" -v ew="$ew" -v sc="$sc" -v ec="$ec" 'BEGIN {
    split(s, a, ","); split(e, b, ",");
    printf "%-12s %-34s %-34s %8.3f %8.2f %8.2f %7.1f %8.2f %8.2f %7.1f\n", i, a[1] " " a[2], b[1] " " b[2],
      100 * (a[2] - b[2]) / b[2], sw, ew, 100 * sw / ew, sc, ec, 100 * sc / ec }'
done

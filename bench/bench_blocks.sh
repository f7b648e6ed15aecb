#!/usr/bin/env bash
# zelvo compress of one large file as a block container, on one worker and on
# many, with the decompress after it:
#
#   bench/bench_blocks.sh BUILD [SIZE_MB] [WORKERS] [BACKEND] [WORK]
#
# The file (SIZE_MB, default 2048) is made at run time from the files under
# /usr/lib and /usr/share (programs, libraries, text), concatenated in a
# fixed order, in WORK (default a new folder in /tmp), and removed at the end.
# Each run goes through /usr/bin/time -v; compress runs to the disk and to
# /dev/null, so that the disk's own speed shows apart. Prints a Markdown
# table: workers, seconds, MB/s of input, peak resident memory, the output's
# size; then the speed-up of WORKERS against one (to /dev/null), against the
# target of 0.8 x WORKERS, and the peak memory against 3 x block size x WORKERS.
set -euo pipefail

build=${1:?usage: bench_blocks.sh BUILD [SIZE_MB] [WORKERS] [BACKEND] [WORK]}
size_mb=${2:-2048}
workers=${3:-8}
backend=${4:-zstd:3}
zelvo=$(realpath "$build/cli/zelvo")
work=${5:-$(mktemp -d /tmp/zelvo-blocks.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"
block=16000000

bytes=$((size_mb * 1000 * 1000))
find /usr/lib /usr/share -type f -size +4k -readable 2>/dev/null | LC_ALL=C sort |
  while read -r f; do cat "$f" 2>/dev/null || true; done | head -c "$bytes" > big || true
actual=$(stat -c %s big)

run() {  # LABEL ARGS...: seconds and peak KiB of one zelvo run (standard output to /dev/null)
  local label=$1
  shift
  /usr/bin/time -v -o "time-$label" "$zelvo" "$@" 2>/dev/null >/dev/null
  local wall rss cpu
  cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "time-$label")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "time-$label")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "time-$label")
  echo "$wall $rss $cpu"
}

echo "input: $actual bytes, blocks of $block bytes, --then $backend, $(nproc) processors"
echo
echo "| run | workers | seconds | CPU seconds | MB/s | peak RSS MiB | output bytes |"
echo "|---|---:|---:|---:|---:|---:|---:|"
declare -A secs rss cpus
for j in 1 "$workers"; do
  # To the disk (BIG.zlv), and to /dev/null (-c), which leaves the disk out.
  read -r s r c < <(run "c$j" compress -f -j "$j" --then "$backend" big)
  out=$(stat -c %s big.zlv)
  awk -v j="$j" -v s="$s" -v r="$r" -v c="$c" -v n="$actual" -v o="$out" \
    'BEGIN { printf "| compress | %d | %.1f | %.1f | %.0f | %.0f | %d |\n", j, s, c, n / s / 1e6, r / 1024, o }'
  read -r s r c < <(run "n$j" compress -c -f -j "$j" --then "$backend" big)
  secs[$j]=$s rss[$j]=$r cpus[$j]=$c
  awk -v j="$j" -v s="$s" -v r="$r" -v c="$c" -v n="$actual" -v o="$out" \
    'BEGIN { printf "| compress -c >/dev/null | %d | %.1f | %.1f | %.0f | %.0f | %d |\n", j, s, c, n / s / 1e6, r / 1024, o }'
done
read -r s r c < <(run d decompress -c big.zlv)
awk -v s="$s" -v r="$r" -v c="$c" -v n="$actual" \
  'BEGIN { printf "| decompress | 1 | %.1f | %.1f | %.0f | %.0f | %d |\n", s, c, n / s / 1e6, r / 1024, n }'
"$zelvo" decompress -c big.zlv | cmp - big
echo
awk -v a="${secs[1]}" -v b="${secs[$workers]}" -v w="$workers" -v r="${rss[$workers]}" -v blk="$block" \
  -v ca="${cpus[1]}" -v cb="${cpus[$workers]}" \
  'BEGIN { printf "speed-up on %d workers (to /dev/null): %.2f (target >= %.1f); CPU seconds %d workers / 1: %.2f; peak %.0f MiB (bound 3 x block x workers = %.0f MiB)\n",
           w, a / b, 0.8 * w, w, cb / ca, r / 1024, 3 * blk * w / 1048576 }'

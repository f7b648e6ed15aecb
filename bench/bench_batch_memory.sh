#!/usr/bin/env bash
# Peak memory of a batch (-j) of small files that each decode to a large
# buffer, against one such file alone: the jobs share the memory budget of two
# buffers of the size limit, so the batch's peak stays near two jobs' whatever
# -j is. The files are RLE payloads of 92 bytes stating 202 MB each.
#   bench/bench_batch_memory.sh [BUILD_DIR] [FILES] [JOBS]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-3}
jobs=${3:-6}
zelvo=$build/cli/zelvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 12 runs of 16,842,750 zero bytes (a 5-byte stored number each).
/usr/bin/python3 - "$work" "$files" <<'PY'
import struct, sys
work, files = sys.argv[1], int(sys.argv[2])
counts = b"".join([b"\x00\xff\xff\xff\xff\xff"] * 12)
payload = b"\x01ZLV" + struct.pack("<I", len(counts)) + counts + bytes(12)
for i in range(files):
    open(f"{work}/in{i}.zlv", "wb").write(payload)
PY
peak() {  # peak resident KB of a command
  /usr/bin/time -o "$work/peak" -f '%M' "$@" >/dev/null 2>&1 || true
  tail -n1 "$work/peak"
}
printf '%-34s %10s\n' command peak_KB
printf '%-34s %10s\n' "decode rle, one file" "$(peak "$zelvo" decode -f rle "$work/in0.zlv" "$work/one")"
for command in "decode rle" auto-decode; do
  rm -rf "$work/out" && mkdir "$work/out"
  # shellcheck disable=SC2086
  printf '%-34s %10s\n' "$command, $files files, -j $jobs" \
    "$(peak "$zelvo" $command -j "$jobs" "$work"/in*.zlv -o "$work/out")"
done

#!/usr/bin/env bash
# Writes the committed seed corpus of every fuzz target from encoder outputs of
# a few small inputs, for every method the fuzz programs of a build cover:
#   fuzz/make_seeds.sh [BUILD_DIR]
#   corpus/fuzz_decode_XX/     payloads (encoder output without its tag)
#   corpus/fuzz_roundtrip_XX/  the inputs themselves
#   corpus/fuzz_autodecode/    tagged stacks of two methods
set -euo pipefail
build=$(realpath "${1:-$(dirname "$0")/../build}")
zelvo=$build/cli/zelvo
cd "$(dirname "$0")"
# The type bytes of a fuzz program's runs, from the method table.
types_of() { ZELVO_FUZZ_TYPE=list "$build/fuzz/$1" | awk '{print $2}'; }
mapfile -t decodeTypes < <(types_of fuzz_decode)
mapfile -t roundTripTypes < <(types_of fuzz_roundtrip)
[ ${#decodeTypes[@]} -gt 0 ] && [ ${#roundTripTypes[@]} -gt 0 ] || { echo "no fuzz programs in $build" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Small inputs of the kinds the methods care about.
printf 'AAAAAAAAAABCDDDDD' >"$work/runs"
head -c 300 /dev/zero | tr '\0' 'A' >"$work/long-run"
printf 'The quick brown fox jumps over the lazy dog. 0123456789\nThe quick brown fox again.\n' >"$work/text"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)))' >"$work/all-values"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((40 + (i * 7) % 50) for i in range(200)))' >"$work/band"
python3 -c 'import sys; sys.stdout.buffer.write(bytes((200 + (i * 13) % 56) if i % 3 else i % 100 for i in range(120)))' >"$work/high"
head -c 64 /dev/zero >"$work/zeros"

for t in "${decodeTypes[@]}"; do mkdir -p "corpus/fuzz_decode_$t"; done
for t in "${roundTripTypes[@]}"; do mkdir -p "corpus/fuzz_roundtrip_$t"; done
mkdir -p corpus/fuzz_autodecode

for input in "$work"/*; do
  name=$(basename "$input")
  for t in "${roundTripTypes[@]}"; do cp "$input" "corpus/fuzz_roundtrip_$t/$name"; done
  for t in "${decodeTypes[@]}"; do
    if "$zelvo" encode "$t" "$input" "$work/out" 2>/dev/null; then
      tail -c +5 "$work/out" >"corpus/fuzz_decode_$t/$name"
      if "$zelvo" encode "$t,zlib" "$input" "$work/stack" 2>/dev/null; then
        cp "$work/stack" "corpus/fuzz_autodecode/$name-$t-zlib"
      elif "$zelvo" encode "02,$t" "$input" "$work/stack" 2>/dev/null; then
        cp "$work/stack" "corpus/fuzz_autodecode/$name-02-$t"
      fi
    fi
  done
done
# A decoder whose method encodes none of the inputs (Sliding Window has no
# encoder) gets a few plain payloads.
for t in "${decodeTypes[@]}"; do
  if [ -z "$(find "corpus/fuzz_decode_$t" -type f -print -quit)" ]; then
    cp "$work/text" "corpus/fuzz_decode_$t/text"
    : >"corpus/fuzz_decode_$t/empty"
  fi
done
# Block containers of the inputs in blocks of 64 bytes (known and unknown
# total), each block through zstd, and one with a damaged block.
mkdir -p corpus/fuzz_blocks
for input in "$work"/runs "$work"/text "$work"/all-values; do
  name=$(basename "$input")
  split -b 64 -d "$input" "$work/part-$name-"
  for part in "$work/part-$name-"*; do "$zelvo" encode zstd:1 "$part" "$part.z" 2>/dev/null; done
  /usr/bin/python3 - "$input" "$work/part-$name-" "corpus/fuzz_blocks/$name" <<'PY'
import glob, os, struct, sys
source, prefix, out = sys.argv[1:4]
blocks = [open(p, "rb").read() for p in sorted(glob.glob(prefix + "*.z"))]
def container(total, blocks):
    head = bytes([0x7F, 0x5A, 0x4C, 0x56, 1, 0]) + struct.pack("<QQ", 64, total)
    return head + b"".join(struct.pack("<I", len(b)) + b for b in blocks) + bytes(4)
size = os.path.getsize(source)
open(out + "-known", "wb").write(container(size, blocks))
open(out + "-unknown", "wb").write(container(2**64 - 1, blocks))
damaged = list(blocks)
damaged[0] = damaged[0][:4] + bytes([damaged[0][4] ^ 0x55]) + damaged[0][5:]
open(out + "-damaged", "wb").write(container(size, damaged))
PY
  rm -f "$work/part-$name-"*
done
# The experiment engine, the stack search and the checksum word start from the
# inputs themselves; the checksum word also from each with its word.
mkdir -p corpus/fuzz_explore corpus/fuzz_search corpus/fuzz_crc corpus/fuzz_chaintotal
for input in "$work"/runs "$work"/long-run "$work"/text "$work"/all-values "$work"/band "$work"/high "$work"/zeros; do
  name=$(basename "$input")
  for run in fuzz_explore fuzz_search fuzz_crc; do cp "$input" "corpus/$run/$name"; done
  "$zelvo" crc add -f "$input" "corpus/fuzz_crc/$name-crc" 2>/dev/null || true
done
# A chain of large steps in a few dozen bytes: twelve Shuffle layers over
# zeros, filled out with zeros to 2,000,000 bytes and run-length encoded, so
# that every step makes 2,000,000 bytes (a step's input and output stay within
# the target's limit of 4 MiB) and the chain passes its total bound (16 MiB) at
# its ninth step.
head -c 4096 /dev/zero >"$work/layer"
for i in $(seq 12); do "$zelvo" encode -f shuffle "$work/layer" "$work/layer.next" && mv "$work/layer.next" "$work/layer"; done
/usr/bin/python3 -c 'import sys; b = open(sys.argv[1], "rb").read(); open(sys.argv[1], "wb").write(b + bytes(2000000 - len(b)))' "$work/layer"
"$zelvo" encode -f --max-size 4M rle "$work/layer" corpus/fuzz_chaintotal/shuffle-chain
find corpus/fuzz_autodecode -type f -name 'text-*' -exec cp {} corpus/fuzz_chaintotal/ \;
echo "seeds written under fuzz/corpus/"

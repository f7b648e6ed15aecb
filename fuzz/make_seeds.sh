#!/usr/bin/env bash
# Writes the committed seed corpus of every fuzz target from encoder outputs of
# a few small inputs:   fuzz/make_seeds.sh [ZELVO_BINARY]
#   corpus/fuzz_decode_XX/     payloads (encoder output without its tag)
#   corpus/fuzz_roundtrip_XX/  the inputs themselves
#   corpus/fuzz_autodecode/    tagged stacks of two methods
set -euo pipefail
zelvo=$(realpath "${1:-$(dirname "$0")/../build/cli/zelvo}")
cd "$(dirname "$0")"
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

types=(01 02 04 08 0A 0B 0C 0D 10 11 12 13 14 40 41 43 46 50 52)
for t in "${types[@]}" 45; do mkdir -p "corpus/fuzz_decode_$t"; done
for t in "${types[@]}"; do mkdir -p "corpus/fuzz_roundtrip_$t"; done
mkdir -p corpus/fuzz_autodecode

for input in "$work"/*; do
  name=$(basename "$input")
  for t in "${types[@]}"; do
    cp "$input" "corpus/fuzz_roundtrip_$t/$name"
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
# Sliding Window has no encoder: its decoder gets a few plain payloads.
cp "$work/text" corpus/fuzz_decode_45/text
: >corpus/fuzz_decode_45/empty
echo "seeds written under fuzz/corpus/"

#!/usr/bin/env bash
# Makes the benchmark inputs from files this machine's packages installed:
#   binary.bin  executables and shared libraries
#   text.bin    documentation and man pages (unpacked), headers
#   media.bin   fonts and images
# each exactly 16,000,000 bytes, in sorted path order so every run sees the same
# bytes. Nothing of it is committed.   bench/make_inputs.sh [OUT_DIR]
set -eu  # no pipefail: the readers stop early on purpose once 16,000,000 bytes are in
out=${1:-"$(dirname "$0")/inputs"}
size=16000000
mkdir -p "$out"

fill() {  # reads a stream, repeats it if short, writes exactly $size bytes
  local file=$1 tmp
  tmp=$(mktemp)
  head -c "$size" >"$tmp" || true
  if [ ! -s "$tmp" ]; then printf 'x' >"$tmp"; fi
  while [ "$(stat -c %s "$tmp")" -lt "$size" ]; do cat "$tmp" "$tmp" | head -c "$size" >"$tmp.2"; mv "$tmp.2" "$tmp"; done
  mv "$tmp" "$file"
}

[ -s "$out/binary.bin" ] || find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f \( -perm -u+x -o -name '*.so*' \) \
  -size +8k -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null | fill "$out/binary.bin"

[ -s "$out/text.bin" ] || {
  find /usr/share/man -type f -name '*.gz' -print0 2>/dev/null | sort -z | xargs -0 zcat -f 2>/dev/null
  find /usr/share/doc /usr/include -type f \( -name '*.h' -o -name '*.txt' -o -name 'copyright' -o -name 'README*' \) \
    -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null
} | fill "$out/text.bin"

[ -s "$out/media.bin" ] || find /usr/share/fonts /usr/share/icons /usr/share/pixmaps -type f \
  \( -name '*.ttf' -o -name '*.otf' -o -name '*.png' -o -name '*.pfb' -o -name '*.pcf*' -o -name '*.svg' \) \
  -print0 2>/dev/null | sort -z | xargs -0 cat 2>/dev/null | fill "$out/media.bin"

ls -l "$out"

#!/usr/bin/env bash
# The branch converters against xz's own branch filters, side by side on real
# executables made at run time from Debian packages and the machine (never kept):
#
#   bench/bench_branch.sh BUILD [WORK]
#
# For each file: xz -9e; xz -9e --format=xz with --arm64 (or --x86) before
# --lzma2=preset=9e; and `zelvo encode branch-arm64` (or branch-x86) with the
# payload, its 4-byte tag cut off, compressed by xz -9e. "vs xz" is the last
# against the filter. Prints a Markdown table of sizes in bytes. Needs
# apt-get download, dpkg and xz.
set -euo pipefail

build=${1:?usage: bench_branch.sh BUILD [WORK]}
zelvo=$(realpath "$build/cli/zelvo")
work=${2:-$(mktemp -d /tmp/zelvo-branch.XXXXXX)}
mkdir -p "$work"
cd "$work"

fetch() {  # a package, extracted under pkg/NAME
  [[ -d "pkg/$1" ]] && return
  apt-get download "$1" >/dev/null 2>&1
  mkdir -p "pkg/$1"
  dpkg -x "$1"_*.deb "pkg/$1"
}
fetch libc6-arm64-cross
fetch libstdc++6-arm64-cross
arm=pkg/libc6-arm64-cross/usr/aarch64-linux-gnu/lib
mkdir -p files
cp "$arm"/libc.so.6 files/libc-arm64.so
cp "$arm"/libm.so.6 files/libm-arm64.so
cp pkg/libstdc++6-arm64-cross/usr/aarch64-linux-gnu/lib/libstdc++.so.6.* files/libstdc++-arm64.so
# x86-64: glibc, libstdc++, a GL and a Qt library, a static program
# (ldconfig), a small C++ program and zelvo itself, where the machine has them.
lib=/usr/lib/x86_64-linux-gnu
for f in $lib/libc.so.6 $lib/libstdc++.so.6 $lib/libGLX_mesa.so.0 $lib/libQt6Network.so.6 /sbin/ldconfig \
  /usr/bin/ninja "$zelvo"; do
  [[ -f $f ]] && cp -L "$f" "files/$(basename "$f" | sed 's/\.so.*//')-x86-64"
done

echo "| file | bytes | xz -9e | xz filter | zelvo, then xz -9e | vs xz |"
echo "|---|---:|---:|---:|---:|---:|"
for f in files/*; do
  name=$(basename "$f")
  case $name in
    *arm64*) filter=--arm64 method=branch-arm64 ;;
    *) filter=--x86 method=branch-x86 ;;
  esac
  plain=$(xz -9e -c "$f" | wc -c)
  peer=$(xz --format=xz "$filter" --lzma2=preset=9e -c "$f" | wc -c)
  "$zelvo" encode "$method" "$f" payload.zlv -f
  ours=$(tail -c +5 payload.zlv | xz -9e -c | wc -c)
  rm -f payload.zlv
  vs=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%+.2f %%", (a - b) * 100 / b }')
  echo "| $name | $(wc -c <"$f") | $plain | $peer | $ours | $vs |"
done

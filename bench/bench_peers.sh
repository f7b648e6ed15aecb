#!/usr/bin/env bash
# The stack search against the filters people put before a compressor, side
# by side on real files made at run time from Debian packages (never kept):
#
#   bench/bench_peers.sh BUILD [WORK]      (JOBS=N: the search's workers, default 6)
#
# For each file: zstd -19, xz -9e, xz -9e after its delta filter at the
# element width, xz with its x86 / ARM64 filter (executables), Blosc's byte and
# bit shuffle before zstd (python3-numcodecs' Blosc, the whole file as one
# block of elements of that width, the n mod width bytes after the last element
# counted as stored), flac -8 (PCM), and `zelvo search --then xz:9e --depth 3`.
# Prints a Markdown table of sizes in bytes; "best peer" is the smallest of the
# peers, "vs peer" the search's chain against it, then the geometric mean of
# the search's size over the best peer's on the files where some peer is
# smaller than xz -9e alone ("helps"). Needs apt-get download, dpkg, xz, zstd,
# and optionally flac and python3-numcodecs (apt-get install flac
# python3-numcodecs).
set -euo pipefail

build=${1:?usage: bench_peers.sh BUILD [WORK]}
zelvo=$(realpath "$build/cli/zelvo")
work=${2:-$(mktemp -d /tmp/zelvo-peers.XXXXXX)}
mkdir -p "$work"
cd "$work"

fetch() {  # a package, extracted under pkg/NAME
  [[ -d "pkg/$1" ]] && return
  apt-get download "$1" >/dev/null
  mkdir -p "pkg/$1"
  dpkg -x "$1"_*.deb "pkg/$1"
}
fetch alsa-utils
fetch python3-scipy
fetch libc6-arm64-cross
fetch sqlite3
py=pkg/python3-scipy/usr/lib/python3/dist-packages/scipy

mkdir -p files
rm -f ratios.txt
cp pkg/alsa-utils/usr/share/sounds/alsa/Front_Center.wav files/front-center.wav
cp "$py"/sparse/_sparsetools.cpython-311-x86_64-linux-gnu.so files/sparsetools-x86-64.so
cp pkg/libc6-arm64-cross/usr/aarch64-linux-gnu/lib/libc.so.6 files/libc-arm64.so
cp pkg/sqlite3/usr/bin/sqlite3 files/sqlite3-x86-64
/usr/bin/python3 - "$py" <<'PY'
import bz2, pickle, struct, sys
import numpy as np
py = sys.argv[1]
# An electrocardiogram of 16-bit samples, as a .npy file.
np.save("files/ecg.npy", np.load(py + "/misc/ecg.dat")["ecg"])
# A 512 x 512 grey photograph as PGM, and a 1024 x 768 colour one as PPM.
ascent = np.array(pickle.load(open(py + "/misc/ascent.dat", "rb")), dtype=np.uint8)
open("files/ascent.pgm", "wb").write(b"P5\n512 512\n255\n" + ascent.tobytes())
face = bz2.decompress(open(py + "/misc/face.dat", "rb").read())
open("files/face.ppm", "wb").write(b"P6\n1024 768\n255\n" + face)
# A float64 table of 4 columns.
np.save("files/ellint-f64.npy", np.load(py + "/special/tests/data/boost.npz")["ellint_rg_ipp-ellint_rg"])
# Stereo 16-bit PCM: two of the mono recordings as left and right.
def pcm(path):
    b = open(path, "rb").read()
    at = b.index(b"data") + 8
    return np.frombuffer(b[at:at + (len(b) - at) // 2 * 2], dtype="<i2")
left = pcm("pkg/alsa-utils/usr/share/sounds/alsa/Front_Left.wav")
right = pcm("pkg/alsa-utils/usr/share/sounds/alsa/Front_Right.wav")
n = min(len(left), len(right))
data = np.stack([left[:n], right[:n]], axis=1).astype("<i2").tobytes()
fmt = struct.pack("<HHIIHH", 1, 2, 48000, 48000 * 4, 4, 16)
wav = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + \
    struct.pack("<I", len(data)) + data
open("files/front-stereo.wav", "wb").write(wav)
PY
# Controls: a text file and a SQLite database of it.
cp "$py"/stats/tests/data/nist_anova/SmLs09.dat files/smls09.txt
rm -f files/paths.sqlite
find pkg/python3-scipy -type f -printf '%s\t%p\n' >paths.tsv
printf 'create table f(size integer, path text);\n.mode tabs\n.import paths.tsv f\n' | sqlite3 files/paths.sqlite

# The element width xz's delta filter and Blosc get, and what else applies.
width() {
  case $1 in
    *.wav | ecg.npy) [[ $1 == *stereo* ]] && echo 4 || echo 2 ;;
    *-f64.npy) echo 8 ;;
    *.ppm) echo 3 ;;
    *) echo 1 ;;
  esac
}
size() { wc -c <"$1" | tr -d ' '; }

blosc() {  # FILE TYPESIZE SHUFFLE(1 byte, 2 bit)
  /usr/bin/python3 - "$@" <<'PY' 2>/dev/null || echo "-"
import sys
import numpy as np
from numcodecs import Blosc
data = open(sys.argv[1], "rb").read()
w = int(sys.argv[2])
whole = len(data) // w * w
codec = Blosc(cname="zstd", clevel=9, shuffle=int(sys.argv[3]), blocksize=1 << 30)
print(len(codec.encode(np.frombuffer(data[:whole], dtype="V%d" % w))) + len(data) - whole)
PY
}

echo "| file | bytes | zstd -19 | xz -9e | xz delta | xz bcj | blosc byte | blosc bit | flac -8 | best peer | zelvo search (xz:9e) | chain | vs peer |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|"
for f in files/*; do
  name=$(basename "$f")
  w=$(width "$name")
  zs=$(zstd -19 -c -q "$f" | wc -c)
  xz9=$(xz -9e -c "$f" | wc -c)
  xzd=$(xz --format=xz --delta=dist="$w" --lzma2=preset=9e -c "$f" | wc -c)
  bcj="-"
  case $name in
    *x86-64*) bcj=$(xz --format=xz --x86 --lzma2=preset=9e -c "$f" | wc -c) ;;
    *arm64*) bcj=$(xz --format=xz --arm64 --lzma2=preset=9e -c "$f" | wc -c) ;;
  esac
  bb=$(blosc "$f" "$w" 1)
  bt=$(blosc "$f" "$w" 2)
  fl="-"
  if [[ $name == *.wav ]] && command -v flac >/dev/null; then fl=$(flac -8 -s -c "$f" | wc -c); fi
  best=$(printf '%s\n' "$zs" "$xz9" "$xzd" "$bcj" "$bb" "$bt" | grep -v -- - | sort -n | head -1)
  read -r final chain < <("$zelvo" search --then xz:9e --depth 3 -j "${JOBS:-6}" --csv "$f" 2>/dev/null |
    /usr/bin/python3 -c 'import csv, sys; r = list(csv.DictReader(sys.stdin))[0]; print(r["final_size"], r["stack"])')
  vs=$(awk -v a="$final" -v b="$best" 'BEGIN { printf "%+.2f %%", 100 * (a - b) / b }')
  echo "| $name | $(size "$f") | $zs | $xz9 | $xzd | $bcj | $bb | $bt | $fl | $best | $final | \`$chain\` | $vs |"
  helps=$(awk -v b="$best" -v x="$xz9" -v z="$zs" 'BEGIN { print (b < x && b < z) ? 1 : 0 }')
  [[ $helps == 1 ]] && echo "$final $best" >>ratios.txt
done
awk '{ s += log($1 / $2); n++ } END { if (n) printf "\nGeometric mean over the %d files where a peer helps: %+.2f %%\n", n, 100 * (exp(s / n) - 1) }' ratios.txt

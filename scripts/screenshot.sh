#!/usr/bin/env bash
# Makes docs/workbench.png: the workbench window after a ZLib encode of one of
# the project's own source files, drawn on Qt's offscreen platform (no display
# needed). Usage: scripts/screenshot.sh [OUTPUT.png [INPUT [METHOD]]]
# BUILD_DIR selects the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build}"
output="${1:-docs/workbench.png}"
input="${2:-core/ByteString.cpp}"
method="${3:-zlib}"
if [ ! -x "$build/ui/zelvo-workbench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target zelvo-workbench
mkdir -p "$(dirname "$output")"
QT_QPA_PLATFORM=offscreen "$build/ui/zelvo-workbench" --screenshot "$output" --open "$input" --encode "$method"
echo "Wrote $output"

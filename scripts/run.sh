#!/usr/bin/env bash
# Sets up the machine, builds the workbench and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
if [ -x build/ui/zelvo-workbench ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display is available: the workbench window needs one (DISPLAY or WAYLAND_DISPLAY)." >&2
    echo "The same pipelines run from the terminal: build/cli/zelvo --help" >&2
    exit 1
  fi
  exec build/ui/zelvo-workbench "$@"
fi
exec build/cli/zelvo --help

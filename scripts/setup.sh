#!/usr/bin/env bash
# Installs whatever the build and the tests need that this machine lacks
# (Debian packages, through sudo when not root). Does nothing when all is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  zlib1g-dev libzstd-dev liblzma-dev libbrotli-dev libdeflate-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  clang fonts-dejavu-core zstd xz-utils brotli
  help2man desktop-file-utils appstream dpkg-dev file lintian
  python3-dev pybind11-dev python3-pytest python3-numpy python3-pandas
  python3-numcodecs python3-zarr python3-dask python3-distributed
)

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
updated=no

# install_missing PACKAGE...: installs those of the packages that are not installed.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" = no ]; then
    "${sudo[@]}" apt-get update -qq
    updated=yes
  fi
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

install_missing "${packages[@]}"
# The sanitizers' and libFuzzer's runtime of the clang that is installed, whichever
# version the distribution gives.
clangMajor=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-$clangMajor-dev"

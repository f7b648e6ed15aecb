#!/usr/bin/env bash
# Makes the Debian packages zelvo, zelvo-workbench, libzelvo-dev and python3-zelvo with CPack,
# lists what each holds and runs lintian on each.
#   scripts/package.sh [OUTPUT_DIR]      (default: build-package/packages)
# BUILD_DIR selects the build folder (default: build-package). Lintian's findings
# that are not fixed are explained in the README; any other finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-package}
out=$(realpath -m "${1:-$build/packages}")
# Debian's own compiler and linker settings for packages: hardening (stack
# protector, fortified calls, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZELVO_DEBIAN_LAYOUT=ON \
  -DZELVO_BUILD_TESTS=OFF -DZELVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"

# CPack's package of a shared library runs ldconfig from postinst and postrm;
# Debian does it by a trigger instead. The package is rebuilt with the trigger.
for deb in "$out"/*.deb; do
  tree=$(mktemp -d)
  dpkg-deb -R "$deb" "$tree"
  if [ -f "$tree/DEBIAN/postinst" ] && grep -q ldconfig "$tree/DEBIAN/postinst"; then
    rm -f "$tree/DEBIAN/postinst" "$tree/DEBIAN/postrm"
    echo "activate-noawait ldconfig" >"$tree/DEBIAN/triggers"
    dpkg-deb --root-owner-group -Zxz -b "$tree" "$deb" >/dev/null
  fi
  rm -rf "$tree"
done

# Explained in the README (Debian packages).
explained=(
  package-name-doesnt-match-sonames       # libzelvo.so.0.2 ships inside zelvo, as the three packages are laid out
)
status=0
for deb in "$out"/*.deb; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Architecture Depends
  dpkg-deb --contents "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}'
  if command -v lintian >/dev/null; then
    if ! lintian --fail-on error,warning --suppress-tags "$(IFS=,; echo "${explained[*]}")" "$deb"; then
      status=1
    fi
  fi
done
[ "$status" -eq 0 ] || { echo "lintian: findings above" >&2; exit 1; }
echo "Wrote $(ls "$out"/*.deb | wc -l) packages to $out"

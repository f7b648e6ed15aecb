#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the installed tree as a user
# and a program would meet it:
#   check_install.sh BUILD_DIR SOURCE_DIR LIBDIR WITH_WORKBENCH WITH_MAN_PAGES
# the files of both programs, the library, its header and no internal one, the
# CMake and pkg-config files, man pages in step with --help, the desktop entry,
# icons and metainfo (validated); then examples/roundtrip built against the
# prefix with find_package(zelvo), with pkg-config and with add_subdirectory of
# the source tree, each run on a file. Inside another project the tree compiles
# without -Werror and installs nothing.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2") libdir=$3 workbench=$4 man=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

expect=(bin/zelvo include/zelvo/zelvo.h include/zelvo/zelvo_c.h include/zelvo/version.h "$libdir/libzelvo.a"
  "$libdir/libzelvo.so"
  "$libdir/cmake/zelvo/zelvoConfig.cmake" "$libdir/cmake/zelvo/zelvoConfigVersion.cmake"
  "$libdir/cmake/zelvo/zelvoTargets.cmake" "$libdir/pkgconfig/zelvo.pc")
[ "$man" = ON ] && expect+=(share/man/man1/zelvo.1.gz)
if [ "$workbench" = ON ]; then
  expect+=(bin/zelvo-workbench share/applications/zelvo-workbench.desktop
    share/icons/hicolor/scalable/apps/zelvo-workbench.svg share/metainfo/org.example.zelvo.workbench.metainfo.xml)
  for side in 16 22 24 32 48 64 128 256; do expect+=("share/icons/hicolor/${side}x${side}/apps/zelvo-workbench.png"); done
  [ "$man" = ON ] && expect+=(share/man/man1/zelvo-workbench.1.gz)
fi
for f in "${expect[@]}"; do [ -e "$prefix/$f" ] || fail "not installed: $f"; done
headers=$(cd "$prefix" && find include -type f | sort | tr '\n' ' ')
public="include/zelvo/version.h include/zelvo/zelvo.h include/zelvo/zelvo_c.h "
[ "$headers" = "$public" ] || fail "installed headers are not the public ones ($public): $headers"

# The command links no Qt, the library nothing but zlib and the C runtime.
if readelf -d "$prefix/bin/zelvo" | grep NEEDED | grep -qi qt; then fail "zelvo links Qt"; fi
if readelf -d "$prefix/$libdir/libzelvo.so" | grep NEEDED | grep -qi qt; then fail "libzelvo links Qt"; fi
"$prefix/bin/zelvo" methods >/dev/null

# The soname carries the minor version, as the CMake version file's
# SameMinorVersion does: both say a 0.x minor may change the interface.
version=$(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/zelvo.pc")
soname=$(readelf -d "$prefix/$libdir/libzelvo.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libzelvo.so.${version%.*}" ] || fail "the soname $soname is not libzelvo.so.${version%.*}"
[ -e "$prefix/$libdir/$soname" ] || fail "not installed: $libdir/$soname"
grep -q 'SameMinorVersion\|CVF_VERSION_MAJOR.*CVF_VERSION_MINOR' "$prefix/$libdir/cmake/zelvo/zelvoConfigVersion.cmake" ||
  fail "zelvoConfigVersion.cmake does not ask for the same minor version"
# Only the API is exported: the calls of zelvo.h and zelvo_c.h.
others=$(nm -D --defined-only "$prefix/$libdir/libzelvo.so" | awk '{print $3}' | c++filt |
  grep -v -e '^zelvo::api_v0::' -e '^zelvo_[a-z_]*$' || true)
[ -z "$others" ] || fail "libzelvo.so exports more than its API: $(head -n 5 <<<"$others")"
nm -D --defined-only "$prefix/$libdir/libzelvo.so" | grep -q ' zelvo_encode$' || fail "zelvo_encode is not exported"

if [ "$man" = ON ]; then
  # Every subcommand and option of --help is in the man page.
  page=$(zcat "$prefix/share/man/man1/zelvo.1.gz" | sed 's/\\-/-/g')
  for sub in $("$prefix/bin/zelvo" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF {print $1}'); do
    grep -qx "$sub" <<<"$page" || fail "zelvo.1 does not list the subcommand $sub"
    grep -q "^Usage: zelvo $sub " <<<"$page" || fail "zelvo.1 has no usage of zelvo $sub"
    for opt in $("$prefix/bin/zelvo" "$sub" --help | grep -o -- '--[a-z-]*' | sort -u); do
      grep -q -- "$opt" <<<"$page" || fail "zelvo.1 does not mention $opt of zelvo $sub"
    done
  done
  if [ "$workbench" = ON ]; then
    page=$(zcat "$prefix/share/man/man1/zelvo-workbench.1.gz" | sed 's/\\-/-/g;s/\\f[BIR]//g;s/\\,//g;s/\\\///g')
    for opt in $("$prefix/bin/zelvo-workbench" --help | grep -o -- '--[a-z-]*' | sort -u); do
      grep -q -- "$opt" <<<"$page" || fail "zelvo-workbench.1 does not mention $opt"
    done
  fi
fi

if [ "$workbench" = ON ]; then
  desktop-file-validate "$prefix/share/applications/zelvo-workbench.desktop"
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.example.zelvo.workbench.metainfo.xml"
  "$prefix/bin/zelvo-workbench" --version | grep -q '^zelvo-workbench '
fi

# A file to round-trip: one of the project's own sources.
sample=$source/core/ByteString.cpp
cmake -S "$source/examples/roundtrip" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log"
cmake --build "$work/cmake" >>"$work/cmake.log"
"$work/cmake/zelvo-roundtrip" "$sample"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 "$source/examples/roundtrip/main.cpp" -o "$work/roundtrip-pc" \
  $(pkg-config --cflags --libs zelvo) -Wl,-rpath,"$prefix/$libdir"
"$work/roundtrip-pc" "$sample" >/dev/null
# shellcheck disable=SC2046
c++ -std=c++20 "$source/examples/roundtrip/main.cpp" -o "$work/roundtrip-static" \
  $(pkg-config --cflags zelvo) -L"$prefix/$libdir" -Wl,-Bstatic -lzelvo -Wl,-Bdynamic $(pkg-config --libs-only-l --static zelvo | sed 's/-lzelvo//')
if readelf -d "$work/roundtrip-static" | grep -q 'libzelvo'; then fail "the static link still needs libzelvo.so"; fi
"$work/roundtrip-static" "$sample" >/dev/null

# C11 against the installed header and the shared library.
cc -std=c11 -Wall -Wextra -Wpedantic -Werror "$source/tests/install/consumer.c" -o "$work/consumer-c" \
  -I"$prefix/include" -L"$prefix/$libdir" -lzelvo -Wl,-rpath,"$prefix/$libdir"
"$work/consumer-c" "$sample"

# The source tree inside another project.
cmake -S "$source/examples/roundtrip" -B "$work/sub" -G Ninja -DZELVO_SOURCE_DIR="$source" -DZELVO_BUILD_UI=OFF \
  >"$work/sub.log"
commands=$(ninja -C "$work/sub" -t commands zelvo-roundtrip)
grep -q 'core/ByteString\.cpp' <<<"$commands" || fail "the embedded build does not compile the tree's sources"
if grep -q -- '-Werror' <<<"$commands"; then fail "the embedded build compiles with -Werror"; fi
cmake --build "$work/sub" --target zelvo-roundtrip >>"$work/sub.log"
"$work/sub/zelvo-roundtrip" "$sample" >/dev/null
cmake --install "$work/sub" --prefix "$work/sub-prefix" >>"$work/sub.log"
if [ -e "$work/sub-prefix" ]; then
  fail "the embedded build installs: $(cd "$work/sub-prefix" && find . -type f | head -n 5 | tr '\n' ' ')"
fi
echo "installed tree and consumers: ok"

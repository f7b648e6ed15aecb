#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test:
#  1. the release build (g++) and its whole test suite, with the installed tree
#     and programs built against it;
#  2. the Debian packages, their contents and lintian's findings;
#  3. the same suite built with clang, AddressSanitizer and UndefinedBehaviorSanitizer;
#  4. every fuzz target (clang, libFuzzer, both sanitizers) for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)

echo "== release build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian packages"
./scripts/package.sh

echo "== sanitizer build and tests"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVO_SANITIZE=ON -DZELVO_BUILD_BENCH=OFF -DZELVO_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzzing"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVO_BUILD_FUZZ=ON -DZELVO_BUILD_UI=OFF -DZELVO_BUILD_BENCH=OFF -DZELVO_BUILD_TESTS=OFF -DZELVO_WERROR=ON
cmake --build build-fuzz -j "$jobs"
./scripts/fuzz.sh build-fuzz "${ZELVO_FUZZ_SECONDS:-15}"
echo "== all tests passed"

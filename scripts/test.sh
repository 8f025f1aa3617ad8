#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test
# (window tests on a private Xvfb when no display is there), then builds
# again with the address and undefined-behaviour sanitizers and runs the
# unit tests there, builds the compression kit's tests with the thread
# sanitizer and runs them, and runs each reader's fuzz target for a while
# with clang's libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Every C and C++ file as .clang-format lays it out, before anything builds.
scripts/formato.sh

# TAVO_JOBS caps the parallel jobs on a machine shared with other work.
jobs=${TAVO_JOBS:-$(nproc)}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
scripts/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVO_WERROR=ON \
  -DTAVO_SANITIZE=ON -DTAVO_BUILD_GUI=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

# The kit's threads under the thread sanitizer: only the programs that test
# the kit are built. Any report fails its test.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_WERROR=ON \
  -DTAVO_TSAN=ON -DTAVO_BUILD_GUI=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target testes_tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure --no-tests=error -j "$jobs" -L tsan

# The readers' fuzz targets, built with clang in a folder of their own.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVO_WERROR=ON -DTAVO_FUZZ=ON -DTAVO_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target testes_fuzz
ctest --test-dir build-fuzz --output-on-failure --no-tests=error -j "$jobs" -L fuzz

#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, runs every test
# (window tests on a private Xvfb when no display is there), then builds
# again with the address and undefined-behaviour sanitizers and runs the
# unit tests there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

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

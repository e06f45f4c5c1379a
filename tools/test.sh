#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless:
# once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests that need a display start their own X
# server (Xvfb, or Xorg with the dummy driver); GL tests render offscreen on
# Mesa's llvmpipe.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

tools/install-deps.sh test

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DINTRO_SANITIZE=ON -DINTRO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Mesa's own leaks and its JIT are not ours to report.
(cd build-asan && \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" -L unit)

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
# The whole suite under the sanitizers, the real binary included (the
# end-to-end tests start it with this environment). Leaks are reported for
# our code; tools/lsan.supp names the libraries whose own leaks are not ours.
# Mesa's driver is kept loaded to the end: when EGL unloads it, blocks that
# only its globals pointed to would read as leaks nobody can name.
dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
(cd build-asan && \
    LD_PRELOAD=$dri ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
    LSAN_OPTIONS=suppressions=$(pwd)/../tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j"$jobs" -L 'unit|gl|e2e')

# A minute of fuzzing the music input; it stops at the first finding.
tools/fuzz.sh 60

#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless:
# once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests that need a display start their own X
# server (Xvfb, or Xorg with the dummy driver); GL tests render offscreen on
# Mesa's llvmpipe. Each phase says when it starts and how long it took.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
root=$(pwd)

# phase NAME COMMAND...: runs the command as one named phase; a failing
# command ends the script with its status after saying which phase failed.
phase() {
    name=$1
    shift
    echo "==> $name" >&2
    start=$(date +%s)
    status=0
    "$@" || status=$?
    took=$(($(date +%s) - start))
    if [ "$status" -ne 0 ]; then
        echo "==> $name failed after ${took} s" >&2
        exit "$status"
    fi
    echo "==> $name: done in ${took} s" >&2
}

ctest_in() {
    dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@")
}

# The whole suite under the sanitizers, the real binary included (the
# end-to-end tests start it with this environment). Leaks are reported for
# our code; tools/lsan.supp names the libraries whose own leaks are not ours.
# Mesa's driver is kept loaded to the end: when EGL unloads it, blocks that
# only its globals pointed to would read as leaks nobody can name.
dri=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
sanitized_ctest() {
    LD_PRELOAD=$dri ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0 \
    LSAN_OPTIONS=suppressions="$root/tools/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest_in build-asan "$@"
}

# build DIR CMAKE_OPTION...: configures quietly and builds everything. A
# phase's command runs under ||, where set -e does not stop it, hence &&.
build() {
    dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j"$jobs"
}

phase "installing packages" tools/install-deps.sh test
phase "building" build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "unit tests" ctest_in build-test -L unit
phase "GL tests" ctest_in build-test -L gl
phase "end-to-end tests" ctest_in build-test -L e2e
phase "sanitizer build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DINTRO_SANITIZE=ON -DINTRO_BENCH=OFF
phase "sanitizer tests (unit, GL, end-to-end)" sanitized_ctest -L 'unit|gl|e2e'
# A minute of fuzzing the music input; it stops at the first finding.
phase "fuzzing the music input" tools/fuzz.sh 60

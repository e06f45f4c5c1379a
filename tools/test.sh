#!/bin/sh
# Installs what is missing, builds, and runs the whole test suite headless:
# once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Tests that need a display start their own X
# server (Xvfb, or Xorg with the dummy driver); GL tests render offscreen on
# Mesa's llvmpipe; the page runs in headless chromium, Firefox and WebKitGTK; the Windows build runs
# under wine, its i686 exe in an i386 root under user-mode emulation; the
# chunked export runs on a one-node Slurm started for the test. Each
# phase says when it starts and how long it took.
# With --under-load it runs the unit, GL and end-to-end tests of the normal
# build while two CPU-bound processes compete for the machine, as on a busy
# desktop or a shared CI runner; the sanitizer build and the fuzzing are left
# out then.
# Usage: sh tools/test.sh [--under-load]
set -eu
under_load=0
case $# in
0) ;;
1)
    case $1 in
    --under-load) under_load=1 ;;
    -h | --help)
        echo "usage: sh tools/test.sh [--under-load]"
        exit 0
        ;;
    *)
        echo "intro: unknown option '$1' (usage: sh tools/test.sh [--under-load])" >&2
        exit 2
        ;;
    esac
    ;;
*)
    echo "intro: too many arguments (usage: sh tools/test.sh [--under-load])" >&2
    exit 2
    ;;
esac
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
# Of the drivers a machine with several architectures holds, only the
# build's own can be preloaded.
dri=$(sh tools/host-dri.sh)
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

# The load: each process spins, and ends by itself once this script is gone,
# even when it was killed by a signal that no trap sees (a dead script that
# its parent has not reaped yet counts as gone).
load_pids=""
script_alive() {
    read -r _ _ state _ 2>/dev/null </proc/$$/stat && [ "$state" != Z ]
}
start_load() {
    for _ in 1 2; do
        (
            while script_alive; do
                i=0
                while [ $i -lt 20000 ]; do i=$((i + 1)); done
            done
        ) &
        load_pids="$load_pids $!"
    done
    echo "==> load: two CPU-bound processes ($load_pids ); load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
}
stop_load() {
    [ -n "$load_pids" ] || return 0
    echo "==> load: ending it; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
    for p in $load_pids; do
        kill "$p" 2>/dev/null || true
    done
    for p in $load_pids; do
        wait "$p" 2>/dev/null || true
    done
    load_pids=""
}

# The i386 root that runs the i686 build under emulation is made once per
# machine (tools/i686-root.sh keeps it in its cache); on a machine without
# it, it is made beside the phases before the i686 one, which waits for it.
# It runs in a session of its own, ended with the script.
i686_skip=""
i686_root_pid=""
i686_root_log=""
start_i686_root() {
    if ! i686_skip=$(sh tools/i686-ns.sh --check); then
        return 0
    fi
    i686_root_log=$(mktemp "${TMPDIR:-/tmp}/intro-i686-root.XXXXXX")
    # shellcheck disable=SC2016 # expanded by the inner shell
    setsid sh -c 'began=$(date +%s); made=0; sh tools/i686-root.sh || made=$?
        echo "i686-root: $(($(date +%s) - began)) s"; exit $made' >"$i686_root_log" 2>&1 &
    i686_root_pid=$!
}
stop_i686_root() {
    if [ -n "$i686_root_pid" ]; then
        kill -- "-$i686_root_pid" 2>/dev/null || true
        i686_root_pid=""
    fi
    [ -z "$i686_root_log" ] || rm -f "$i686_root_log"
}
# The i686 exe under emulation, in the i386 root's 32-bit wine (its tests
# run one at a time, beside one x64 run for the frame they compare).
i686_tests() {
    if [ -n "$i686_skip" ]; then
        echo "==> i686: skipped: $i686_skip" >&2
        return 0
    fi
    made=0
    wait "$i686_root_pid" || made=$?
    i686_root_pid=""
    cat "$i686_root_log" >&2
    [ "$made" -eq 0 ] || return "$made"
    (cd build-test && ctest --output-on-failure -j1 -L i686)
}

phase "installing packages" tools/install-deps.sh test
phase "building" build build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$under_load" -eq 0 ]; then
    start_i686_root
    trap stop_i686_root EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
fi
if [ "$under_load" -eq 1 ]; then
    trap stop_load EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    start_load
fi
phase "unit tests" ctest_in build-test -L unit
phase "GL tests" ctest_in build-test -L gl
phase "end-to-end tests" ctest_in build-test -L e2e
if [ "$under_load" -eq 1 ]; then
    stop_load
    exit 0
fi
# The Windows build, cross-compiled for both targets and its x64 exe run
# under wine (one prefix for the phase, made by the tests' fixture). Its
# tests share one wineserver, so they run one at a time.
phase "windows" sh -c 'sh tools/build-windows.sh >/dev/null && cd build-test && ctest --output-on-failure -j1 -L windows'
# The page built with emscripten and run in headless chromium, Firefox and WebKitGTK.
phase "web" sh tools/web-test.sh build-test
phase "i686" i686_tests
# The render farm on a real one-node Slurm, started and stopped by the test
# (root only; elsewhere it says why it is skipped).
phase "farm" sh tests/farm/farm.sh build-test
phase "sanitizer build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DINTRO_SANITIZE=ON -DINTRO_BENCH=OFF
phase "sanitizer tests (unit, GL, end-to-end)" sanitized_ctest -L 'unit|gl|e2e'
# A minute of fuzzing the music input; it stops at the first finding.
phase "fuzzing the music input" tools/fuzz.sh 60

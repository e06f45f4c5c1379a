#!/bin/sh
# Fuzzes the music input (probe and 522-byte block decode) with libFuzzer
# under AddressSanitizer and UBSan. The corpus grows in build-fuzz/corpus and
# is kept between runs; a crashing input lands in build-fuzz/findings.
# Usage: tools/fuzz.sh [SECONDS] [JOBS] [LIBFUZZER OPTIONS...]
#   (default: 600 seconds, 1 job; e.g. -fork=1 -ignore_timeouts=1 keeps going
#   past a finding). A finding to keep goes to tests/fuzz/findings/, which the
#   unit tests decode on every run.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-600}
jobs=${2:-1}
[ $# -ge 2 ] && shift 2 || shift $#

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DINTRO_FUZZ=ON -DINTRO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target mp3_fuzz >/dev/null

mkdir -p build-fuzz/corpus build-fuzz/findings
parallel=""
# Several jobs each write their log to build-fuzz/fuzz-N.log.
[ "$jobs" -gt 1 ] && parallel="-jobs=$jobs -workers=$jobs"
cd build-fuzz
# Reports go to standard error by design; -close_fd_mask=2 keeps them out of
# the log. -rss_limit_mb catches a giant allocation made from a forged length.
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
./tests/fuzz/mp3_fuzz corpus tests/fuzz/seeds -max_total_time="$seconds" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=20 -close_fd_mask=2 -artifact_prefix=findings/ \
    -print_final_stats=1 $parallel "$@"

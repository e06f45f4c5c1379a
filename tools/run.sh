#!/bin/sh
# Installs what is missing, builds, and runs the presentation (fullscreen,
# 1280x720). Arguments are passed on to intro, e.g. tools/run.sh --window
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target intro
exec ./build/intro "$@"

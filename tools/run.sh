#!/bin/sh
# Installs what is missing, builds, and runs the presentation (fullscreen,
# 1280x720). Arguments are passed on to intro, e.g. tools/run.sh --window
# Without Kalvatorppa_05.mp3 in the repository root a generated stand-in
# soundtrack is played instead, so that a fresh checkout shows something.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >/dev/null
jobs="$(nproc 2>/dev/null || echo 2)"
if [ -e Kalvatorppa_05.mp3 ]; then
    cmake --build build -j"$jobs" --target intro
    exec ./build/intro "$@"
fi
stand_in=build/stand-in-soundtrack.mp3
cmake --build build -j"$jobs" --target intro make_soundtrack
if [ ! -e "$stand_in" ]; then
    ./build/tools/soundtrack/make_soundtrack "$stand_in" >/dev/null
fi
echo "Kalvatorppa_05.mp3 not found: playing a generated stand-in soundtrack ($stand_in); put the real song in the working directory to hear it" >&2
exec ./build/intro --music "$stand_in" "$@"

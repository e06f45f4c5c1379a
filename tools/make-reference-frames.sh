#!/bin/sh
# Regenerates the reference frames that tests/picture/test_frames compares
# with (tests/picture/reference/, 320x180) and the frame shown in the README
# (docs/frame-65s.png), from the binary as it is built now. Run it after a
# deliberate change to the picture: the timeline, the slides or the shaders.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-test >/dev/null
cmake --build build-test -j2 --target intro test_frames
INTRO_UPDATE_REFERENCES=1 ./build-test/tests/picture/test_frames --gtest_filter='Positions/WholeFrame.*'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
INTRO_NO_DIALOGS=1 ./build-test/intro --capture "$tmp" --from 65 --to 65
mkdir -p docs
cp "$tmp/frame_000000.png" docs/frame-65s.png
echo "wrote docs/frame-65s.png"

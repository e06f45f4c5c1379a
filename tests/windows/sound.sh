#!/bin/sh
# The Windows build's sound path under wine: the ACM decode against the
# Linux decode, and the waveOut clock. LINUX_BUILD is a Linux build tree
# with the tests built, WINDOWS_BUILD the x86_64 Windows tree.
# Usage: sh tests/windows/sound.sh LINUX_BUILD WINDOWS_BUILD
set -eu
if [ $# -ne 2 ]; then
    echo "usage: sh tests/windows/sound.sh LINUX_BUILD WINDOWS_BUILD" >&2
    exit 2
fi
windows=$(cd "$2" && pwd)
for program in acm_decode waveout_clock; do
    if [ ! -f "$windows/tests/windows/sound/$program.exe" ]; then
        echo "sound.sh: $windows has no tests/windows/sound/$program.exe (build the Windows tree first)" >&2
        exit 1
    fi
done
INTRO_WINDOWS_BUILD=$windows exec "$1/tests/windows/sound/test_windows_sound"

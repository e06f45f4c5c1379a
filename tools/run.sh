#!/bin/sh
# Installs what is missing, builds, and runs the presentation (fullscreen,
# 1280x720). Arguments are passed on to intro, e.g. tools/run.sh --window
# The build stays in the repository, but intro runs in the caller's folder,
# so relative paths in the arguments (--music, --capture) mean what they mean
# there. Without Kalvatorppa_05.mp3 in that folder and without --music, a
# generated stand-in soundtrack is played instead, so that a fresh checkout
# shows something. INTRO=path/to/intro runs that binary instead of building
# one; the stand-in is then made beside it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${INTRO:-}" ]; then
    "$root/tools/install-deps.sh" run
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DINTRO_TESTS=OFF -DINTRO_BENCH=OFF >/dev/null
    build="$root/build"
    INTRO="$build/intro"
    building=1
else
    build=$(dirname "$INTRO")
    building=0
fi
make_targets() {
    [ "$building" -eq 0 ] || cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target "$@"
}

music_given=0
for a in "$@"; do
    [ "$a" != --music ] || music_given=1
done

if [ -e Kalvatorppa_05.mp3 ] || [ "$music_given" -eq 1 ]; then
    make_targets intro
    exec "$INTRO" "$@"
fi
stand_in="$build/stand-in-soundtrack.mp3"
make_targets intro make_soundtrack
if [ ! -e "$stand_in" ]; then
    "$build/tools/soundtrack/make_soundtrack" "$stand_in" >/dev/null
fi
echo "Kalvatorppa_05.mp3 not found: playing a generated stand-in soundtrack ($stand_in); put the real song in the working directory to hear it" >&2
exec "$INTRO" --music "$stand_in" "$@"

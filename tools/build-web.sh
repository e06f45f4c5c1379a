#!/bin/sh
# Builds the page into dist/web/ with Debian's emscripten: index.html,
# intro.js and intro.wasm, the bundled fallback face with its licence, and the
# song when it lies in the working folder.
# Usage: tools/build-web.sh [BUILD_DIR]   (default: build-web)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-web}
dist=dist/web
song=Kalvatorppa_05.mp3
font=/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf
font_licence=/usr/share/doc/fonts-liberation2/copyright

command -v emcmake >/dev/null 2>&1 || { echo "intro: emcmake not found: tools/install-deps.sh test installs emscripten" >&2; exit 1; }
[ -r "$font" ] || { echo "intro: $font not found: tools/install-deps.sh installs fonts-liberation2" >&2; exit 1; }
# Debian's em++ runs its JavaScript parts on the system's node, which finds
# Debian's acorn only here.
NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export NODE_PATH
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
emcmake cmake -S "$here" -B "$build" -DINTRO_PLATFORM=web -DCMAKE_BUILD_TYPE=Release $launcher >/dev/null 2>&1 ||
    { echo "intro: the web build did not configure: emcmake cmake -S $here -B $build -DINTRO_PLATFORM=web" >&2; exit 1; }
cmake --build "$build" -j2

mkdir -p "$dist"
cp "$build/intro.js" "$build/intro.wasm" "$here/platform/web/index.html" "$dist/"
cp "$font" "$dist/LiberationSerif-Bold.ttf"
cp "$font_licence" "$dist/LiberationSerif-Bold.LICENSE.txt"
# songs.json says whether the song is served beside the page, so that a page
# without it asks for it rather than meeting a missing file.
if [ -f "$song" ]; then
    cp "$song" "$dist/$song"
    printf '["%s"]\n' "$song" >"$dist/songs.json"
else
    rm -f "$dist/$song"
    echo '[]' >"$dist/songs.json"
    echo "intro: no $song in the working folder: the page asks the visitor for the song" >&2
fi
echo "intro: the page is in $dist; serve it with python3 -m http.server -d $dist --bind 127.0.0.1 8000"

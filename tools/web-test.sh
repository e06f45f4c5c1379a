#!/bin/sh
# The page's tests: builds the page (tools/build-web.sh) and the native
# programs they compare it with, installs the pinned puppeteer-core, and runs
# tests/web/ in each engine of INTRO_WEB_ENGINES (default: all three,
# "chromium firefox webkit"), served on 127.0.0.1.
# Usage: [INTRO_WEB_ENGINES="chromium firefox webkit"] sh tools/web-test.sh [NATIVE_BUILD_DIR]   (default: build-test)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-test}
[ -d "$build" ] || { echo "intro: no native build in $build: build it first (see README)" >&2; exit 1; }
sh tools/build-web.sh build-web
cmake --build "$build" -j2 --target intro make_soundtrack song_frames >/dev/null
# npm ci again only when the lock file is newer than what it installed.
installed=tests/web/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ -n "$(find tests/web/package-lock.json -newer "$installed")" ]; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
fi
files=""
for engine in ${INTRO_WEB_ENGINES:-chromium firefox webkit}; do
    [ -f "tests/web/$engine.test.mjs" ] || { echo "intro: no tests for the engine '$engine' (tests/web/*.test.mjs)" >&2; exit 2; }
    files="$files tests/web/$engine.test.mjs"
done
# shellcheck disable=SC2086 # one word per file
INTRO_DIST="$(pwd)/dist/web" INTRO_BUILD="$(pwd)/$build" node --test --test-concurrency=1 $files

#!/bin/sh
# Figures of the Windows build, measured here: each exe's and zip's size,
# the x64 build's frame rate under wine against the Linux build's, both in
# a 1280x720 window at the same --scale on one Xvfb, one after the other in
# this one run, and the time from starting wine to the first frame's title.
# The frame rate is the one the title shows (samples per frame), sampled
# once a second over SECONDS after the first frame.
# Needs tools/build-windows.sh and the Linux build in build-test (its intro
# and make_soundtrack) first.
# Usage: sh bench/windows/figures.sh [SECONDS] [SCALE]
set -eu
seconds=${1:-20}
scale=${2:-0.25}
cd "$(dirname "$0")/../.."
root=$(pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/intro-figures.XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k 2>/dev/null || true
    fi
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for f in build-win32/intro.exe build-win64/intro.exe dist/intro-windows-x86.zip dist/intro-windows-x64.zip; do
    echo "$f: $(wc -c <"$f") bytes"
done
strip_size() {
    "$1-w64-mingw32-strip" -o "$work/stripped.exe" "$2"
    wc -c <"$work/stripped.exe"
}
echo "intro.exe in the x86 zip (stripped): $(strip_size i686 build-win32/intro.exe) bytes"
echo "intro.exe in the x64 zip (stripped): $(strip_size x86_64 build-win64/intro.exe) bytes"

song="$work/song.mp3"
build-test/tools/soundtrack/make_soundtrack --bars 60 "$song" >/dev/null
Xvfb -displayfd 3 -screen 0 1920x1080x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
eval "$(sh tools/wine-prefix.sh "$work/prefix")"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINEARCH

now_ms() { date +%s%3N; }

# measure NAME COMMAND...: starts the run, waits for its first status line,
# samples the title's frame rate every second, then presses Esc.
measure() {
    name=$1
    shift
    start=$(now_ms)
    INTRO_NO_DIALOGS=1 "$@" >"$work/$name.log" 2>&1 &
    pid=$!
    id=""
    for _ in $(seq 1 1200); do
        id=$(xdotool search --name 'fps, bar: ' 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.05
    done
    first=$(now_ms)
    if [ -z "$id" ]; then
        echo "$name: no frame within a minute" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
    echo "$name: first frame's title $((first - start)) ms after start"
    : >"$work/$name.fps"
    i=0
    while [ "$i" -lt "$seconds" ]; do
        sleep 1
        xdotool getwindowname "$id" 2>/dev/null | sed -n 's/^\([0-9.]*\) fps.*/\1/p' >>"$work/$name.fps"
        i=$((i + 1))
    done
    xdotool windowfocus --sync "$id" key Escape 2>/dev/null || true
    wait "$pid" || true
    awk -v n="$name" '$1 > 0 && $1 < 100000 { s += $1; c++ } END { if (c) printf "%s: %.2f fps (mean of %d titles)\n", n, s / c, c }' \
        "$work/$name.fps" | tee "$work/$name.mean"
}

measure linux "$root/build-test/intro" --window --music "$song" --scale "$scale"
measure wine wine "$root/build-win64/intro.exe" --window --music "$song" --scale "$scale"
linux_fps=$(awk '{print $2}' "$work/linux.mean")
wine_fps=$(awk '{print $2}' "$work/wine.mean")
awk -v w="$wine_fps" -v l="$linux_fps" 'BEGIN { printf "wine x64 / Linux frame rate at --scale '"$scale"': %.2f\n", w / l }'

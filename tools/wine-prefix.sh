#!/bin/sh
# Makes a wine prefix in DIR (created if missing; an existing one is kept
# and only gets the mapping) for running the Windows build under wine: no
# Mono or Gecko installer offered, no debug chatter, and "Times New Roman"
# drawn with Liberation Serif (fonts-liberation2), the face with its metrics,
# since wine ships no Times New Roman and the slides refuse a stand-in. Then:
#   WINEPREFIX=DIR wine build-win64/intro.exe --window
# Prints the environment to use it, one VAR=value a line, for eval or env:
#   eval "$(sh tools/wine-prefix.sh /tmp/prefix)"
# Runs the prefix's own wineserver down before it returns, so a caller's
# later wine starts fresh. Exit 0 on success; 1 with a one-line reason.
# WINEARCH=win32 makes a 32-bit prefix with wine's 32-bit loader (the i386
# root's wine, see tools/i686-wine.sh); the default is win64.
# Usage: [WINEARCH=win32] sh tools/wine-prefix.sh DIR
set -eu
if [ $# -ne 1 ]; then
    echo "usage: sh tools/wine-prefix.sh DIR (then: WINEPREFIX=DIR wine build-win64/intro.exe --window)" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
arch=${WINEARCH:-win64}
case $arch in
win64) wine=$(command -v wine64 || command -v wine || true) ;;
win32) wine=$(command -v wine || true) ;;
*)
    echo "wine-prefix: WINEARCH is $arch; it takes win64 or win32" >&2
    exit 2
    ;;
esac
if [ -z "$wine" ]; then
    echo "wine-prefix: no wine for $arch on PATH (tools/install-deps.sh test installs it)" >&2
    exit 1
fi
if command -v fc-list >/dev/null 2>&1 && ! fc-list "Liberation Serif" 2>/dev/null | grep -q .; then
    echo "wine-prefix: the font Liberation Serif is missing (apt-get install fonts-liberation2)" >&2
    exit 1
fi
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH="$arch"
# wineboot draws no window without a display; a caller's DISPLAY stays out
# of the prefix's making so that none is needed here.
if ! DISPLAY='' "$wine" wineboot --init >"$dir/.wineboot.log" 2>&1; then
    echo "wine-prefix: wineboot failed in $dir (see $dir/.wineboot.log)" >&2
    exit 1
fi
reg="$dir/.fonts.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"Times New Roman"="Liberation Serif"\r\n' >"$reg"
if ! DISPLAY='' "$wine" regedit /S "$reg" >>"$dir/.wineboot.log" 2>&1; then
    echo "wine-prefix: cannot map Times New Roman to Liberation Serif in $dir" >&2
    exit 1
fi
wineserver=$(command -v wineserver || true)
if [ -n "$wineserver" ]; then
    "$wineserver" -w || true
fi
if ! grep -q '"Times New Roman"="Liberation Serif"' "$dir/user.reg"; then
    echo "wine-prefix: the font replacement did not reach $dir/user.reg" >&2
    exit 1
fi
echo "WINEPREFIX=$dir"
echo "WINEDEBUG=-all"
echo "WINEDLLOVERRIDES=mscoree,mshtml="
echo "WINEARCH=$arch"

#!/bin/sh
# Cross-builds the presentation for Windows with Debian's mingw-w64
# toolchain: build-win32 (i686, the 32-bit target) and build-win64 (x86_64),
# then dist/intro-windows-x86.zip and dist/intro-windows-x64.zip, each with
# intro.exe (stripped) and README.txt. ccache is used when it is installed.
# Usage: sh tools/build-windows.sh
set -eu
case $# in
0) ;;
*)
    case $1 in
    -h | --help)
        echo "usage: sh tools/build-windows.sh"
        exit 0
        ;;
    *)
        echo "build-windows: unknown argument '$1' (usage: sh tools/build-windows.sh)" >&2
        exit 2
        ;;
    esac
    ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

# build ARCH DIR: configures quietly and builds the presentation.
build() {
    arch=$1
    dir=$2
    if ! command -v "$arch-w64-mingw32-g++-posix" >/dev/null 2>&1; then
        echo "build-windows: $arch-w64-mingw32-g++-posix is missing (sh tools/install-deps.sh test installs it)" >&2
        exit 1
    fi
    # shellcheck disable=SC2086 # the launcher options are two words or none
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
        $launcher >/dev/null
    cmake --build "$dir" -j"$jobs" --target intro
}

# package ARCH NAME: dist/intro-windows-NAME.zip with the stripped exe and
# the README, made anew.
package() {
    arch=$1
    name=$2
    dir=$3
    stage="dist/intro-windows-$name"
    rm -rf "$stage" "$stage.zip"
    mkdir -p "$stage"
    "$arch-w64-mingw32-strip" -o "$stage/intro.exe" "$dir/intro.exe"
    # Windows' own editor wants CRLF line ends.
    sed "s/\$/\r/; s/@ARCH@/$name/" tools/windows-readme.txt >"$stage/README.txt"
    python3 - "$stage" <<'PY'
import os, sys, zipfile
stage = sys.argv[1]
with zipfile.ZipFile(stage + ".zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("intro.exe", "README.txt"):
        z.write(os.path.join(stage, name), name)
PY
    rm -rf "$stage"
    echo "dist/intro-windows-$name.zip: $(wc -c <"dist/intro-windows-$name.zip") bytes"
}

mkdir -p dist
build i686 build-win32
build x86_64 build-win64
package i686 x86 build-win32
package x86_64 x64 build-win64

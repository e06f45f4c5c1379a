#!/bin/sh
# The wine prefix of one test run, as a ctest fixture: "setup" makes it in a
# new temporary folder and writes that folder's path into FILE; "cleanup"
# ends its wineserver, removes the folder and FILE. ARCH win32 makes a
# 32-bit prefix with the i386 root's wine (tools/i686-wine.sh); the default
# is win64, with the machine's wine.
# Usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE [win64|win32]
set -eu
here=$(dirname "$0")
usage="usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE [win64|win32]"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "$usage" >&2
    exit 2
fi
file=$2
arch=${3:-win64}
case $arch in
win64 | win32) ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
case $1 in
setup)
    if [ -f "$file" ]; then
        sh "$0" cleanup "$file" "$arch"
    fi
    # The i386 root sees the machine's /tmp, not TMPDIR.
    if [ "$arch" = win32 ]; then
        dir=$(mktemp -d /tmp/intro-wine.XXXXXX)
        made=0
        WINEPREFIX=$dir sh "$here/../../tools/i686-wine.sh" --prefix || made=$?
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/intro-wine.XXXXXX")
        made=0
        sh "$here/../../tools/wine-prefix.sh" "$dir" >/dev/null || made=$?
    fi
    if [ "$made" -ne 0 ]; then
        rm -rf "$dir"
        exit 1
    fi
    echo "$dir" >"$file"
    echo "wine prefix in $dir"
    ;;
cleanup)
    [ -f "$file" ] || exit 0
    dir=$(cat "$file")
    case $dir in
    */intro-wine.*) ;;
    *)
        echo "prefix-fixture: $file names $dir, which is no prefix of ours" >&2
        exit 1
        ;;
    esac
    # A 32-bit prefix's wineserver ended with the namespace of its run.
    if [ "$arch" = win64 ]; then
        WINEPREFIX=$dir wineserver -k 2>/dev/null || true
        WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    fi
    rm -rf "$dir"
    rm -f "$file"
    ;;
*)
    echo "usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE" >&2
    exit 2
    ;;
esac

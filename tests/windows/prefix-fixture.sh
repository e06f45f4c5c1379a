#!/bin/sh
# The wine prefix of one test run, as a ctest fixture: "setup" makes it in a
# new temporary folder and writes that folder's path into FILE; "cleanup"
# ends its wineserver, removes the folder and FILE.
# Usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE
set -eu
here=$(dirname "$0")
if [ $# -ne 2 ]; then
    echo "usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE" >&2
    exit 2
fi
file=$2
case $1 in
setup)
    if [ -f "$file" ]; then
        sh "$0" cleanup "$file"
    fi
    dir=$(mktemp -d "${TMPDIR:-/tmp}/intro-wine.XXXXXX")
    if ! sh "$here/../../tools/wine-prefix.sh" "$dir" >/dev/null; then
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
    WINEPREFIX=$dir wineserver -k 2>/dev/null || true
    WINEPREFIX=$dir wineserver -w 2>/dev/null || true
    rm -rf "$dir"
    rm -f "$file"
    ;;
*)
    echo "usage: sh tests/windows/prefix-fixture.sh setup|cleanup FILE" >&2
    exit 2
    ;;
esac

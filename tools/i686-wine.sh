#!/bin/sh
# Runs a Windows program with the 32-bit wine of the i386 root that
# tools/i686-root.sh makes, under user-mode emulation (tools/i686-ns.sh): the
# way to run the i686 build on a machine whose kernel runs no 32-bit code.
#   sh tools/i686-wine.sh build-win32/intro.exe --window
# The program starts in the working folder; /tmp, the working folder and
# the clone are seen at their own paths inside the root, so relative and
# absolute names of files there work as typed. Other folders are reached
# with INTRO_I686_BIND="HOST:INSIDE ...".
# WINEPREFIX names the prefix (default: one inside the root); a prefix that
# is missing is made first, quiet and with "Times New Roman" mapped to
# Liberation Serif (tools/wine-prefix.sh). With --prefix only that
# is done. The cache is INTRO_I686_CACHE, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/intro/i686-root. Needs root (the namespace
# maps the machine's users) and Linux 6.7 or later.
# The program's exit status is this script's; 1 with a one-line reason when
# the root cannot run.
# Usage: sh tools/i686-wine.sh PROGRAM [ARG...]
#        sh tools/i686-wine.sh --prefix
set -eu
usage="usage: sh tools/i686-wine.sh PROGRAM [ARG...] | --prefix"
if [ $# -eq 0 ]; then
    echo "$usage" >&2
    exit 2
fi
case $1 in
-h | --help)
    echo "$usage"
    exit 0
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
clone=$(dirname "$here")
cache=${INTRO_I686_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/intro/i686-root}
if [ ! -f "$cache/ready" ]; then
    echo "i686-wine: no i386 root in $cache (make it with: sh tools/i686-root.sh)" >&2
    exit 1
fi
cwd=$(pwd)
INTRO_I686_BIND="/tmp:/tmp $clone:$clone $cwd:$cwd ${INTRO_I686_BIND:-}"
export INTRO_I686_BIND
export WINEPREFIX="${WINEPREFIX:-/root/.wine-i686}" WINEARCH=win32 WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Inside the root: the prefix made when it is missing, then the program.
# shellcheck disable=SC2016 # expanded by the shell inside the root
exec sh "$here/i686-ns.sh" "$cache" /bin/sh -c '
    prefix_maker=$0
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        sh "$prefix_maker" "$WINEPREFIX" >/dev/null || exit 1
    fi
    [ "$1" = --prefix ] && exit 0
    exec wine "$@"
' "$clone/tools/wine-prefix.sh" "$@"

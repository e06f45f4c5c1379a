#!/bin/sh
# Prints the path of Mesa's software GL driver (swrast_dri.so) for the
# architecture this machine builds for, from LIBDIR (default /usr/lib), or
# nothing when it has none. A machine that also has i386 (as wine users'
# machines often do) holds one driver per architecture, and only the build's
# own can be loaded into its programs.
# Usage: sh tools/host-dri.sh [LIBDIR]
set -eu
lib=${1:-/usr/lib}
arch=$(${CC:-cc} -print-multiarch 2>/dev/null || true)
[ -n "$arch" ] || arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || true)
if [ -n "$arch" ]; then
    [ -f "$lib/$arch/dri/swrast_dri.so" ] && echo "$lib/$arch/dri/swrast_dri.so"
    exit 0
fi
# Without a name for the architecture: the driver whose ELF class and machine
# are those of this shell.
elf_id() { od -An -tu1 -j4 -N1 "$1" 2>/dev/null && od -An -tu2 -j18 -N2 "$1" 2>/dev/null; }
own=$(elf_id "$(command -v sh)" | tr -s ' \n' '  ')
for f in "$lib"/*/dri/swrast_dri.so; do
    [ -f "$f" ] || continue
    if [ "$(elf_id "$f" | tr -s ' \n' '  ')" = "$own" ]; then
        echo "$f"
        exit 0
    fi
done

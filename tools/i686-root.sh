#!/bin/sh
# Makes the i386 Debian 12 root that runs the 32-bit Windows build under
# user-mode emulation on a 64-bit-only machine: debootstrap's first stage
# here, its second stage and the packages (wine, wine32, 32-bit Mesa, the X
# client libraries wine loads, Liberation fonts) under qemu-i386 (static) from
# bookworm-backports, whose qemu runs wine (bookworm's own 7.2 faults in it).
# qemu and debootstrap are unpacked into the cache from their packages, and
# qemu is registered for i386 ELF files only in a private binfmt_misc of a new
# user namespace (tools/i686-ns.sh, Linux 6.7 or later), so the machine's own
# binfmt, apt sources and dpkg stay as they were.
# The root is kept in CACHE (default INTRO_I686_CACHE, else
# ${XDG_CACHE_HOME:-$HOME/.cache}/intro/i686-root);
# a second run finds it and does nothing. Needs root (the first stage makes
# device nodes and files of the root's users) and Debian's archive.
# Exit 0 when the root is there; 1 with a one-line reason.
# Usage: sh tools/i686-root.sh [CACHE]   (CACHE also from INTRO_I686_CACHE)
set -eu
case $# in
0) cache=${INTRO_I686_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/intro/i686-root} ;;
1)
    case $1 in
    -h | --help)
        echo "usage: sh tools/i686-root.sh [CACHE]"
        exit 0
        ;;
    esac
    cache=$1
    ;;
*)
    echo "usage: sh tools/i686-root.sh [CACHE]" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
mirror=http://deb.debian.org/debian
# What runs the presentation: wine for i386, Mesa's GL with its software
# drivers, the X client libraries wine loads at run time, and the face that
# stands in for Times New Roman.
packages="wine wine32 libgl1 libglx-mesa0 libgl1-mesa-dri libx11-6 libxext6 libxrender1 libxrandr2 libxi6
libxcursor1 libxinerama1 libxcomposite1 libxxf86vm1 libxfixes3 libfreetype6 libfontconfig1 fonts-liberation2"

if [ -f "$cache/ready" ]; then
    echo "i686-root: the root is in $cache"
    exit 0
fi
if ! reason=$(sh "$here/i686-ns.sh" --check); then
    echo "i686-root: $reason" >&2
    exit 1
fi
for tool in apt-get dpkg-deb; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "i686-root: $tool is missing (a Debian machine has it)" >&2
        exit 1
    fi
done

# A failed or interrupted run leaves no half root that looks made.
rm -rf "$cache"
mkdir -p "$cache"
work="$cache/work"
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/debs" "$work/tools"

# apt with sources, lists and caches of its own, so that the machine's apt
# configuration learns of no backports.
cat >"$work/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-backports main
EOF
private_apt() {
    apt-get -q -o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Dir::Cache::Archives="$work/archives" \
        -o APT::Sandbox::User=root -o APT::Default-Release=bookworm "$@"
}
mkdir -p "$work/cache"
if ! private_apt update >"$work/apt.log" 2>&1; then
    echo "i686-root: apt could not read bookworm and bookworm-backports from $mirror (see $work/apt.log)" >&2
    exit 1
fi
if ! (cd "$work/debs" && private_apt download qemu-user/bookworm-backports debootstrap) >>"$work/apt.log" 2>&1; then
    echo "i686-root: apt could not download qemu-user from bookworm-backports and debootstrap (see $work/apt.log)" >&2
    exit 1
fi
for deb in "$work/debs"/*.deb; do
    dpkg-deb -x "$deb" "$work/tools"
done
# Backports' qemu-user holds the static emulators themselves.
qemu="$work/tools/usr/bin/qemu-i386"
[ -x "$qemu" ] || {
    echo "i686-root: the qemu-user package holds no usr/bin/qemu-i386" >&2
    exit 1
}
cp "$qemu" "$cache/qemu-i386-static"

root="$cache/root"
log="$cache/make.log"
if ! DEBOOTSTRAP_DIR="$work/tools/usr/share/debootstrap" "$work/tools/usr/sbin/debootstrap" --arch=i386 --foreign \
    --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1; then
    echo "i686-root: debootstrap's first stage failed (see $log)" >&2
    exit 1
fi
# The rest runs i386 programs: inside the namespace, under qemu. There no
# device node can be made, so the second stage is told it runs in a container
# and takes the machine's /dev, which the namespace mounts into the root.
if ! container=lxc sh "$here/i686-ns.sh" "$cache" /debootstrap/debootstrap --second-stage >>"$log" 2>&1; then
    echo "i686-root: debootstrap's second stage under qemu failed (see $log)" >&2
    exit 1
fi
package_words=$(echo "$packages" | tr '\n' ' ')
if ! sh "$here/i686-ns.sh" "$cache" /usr/bin/env DEBIAN_FRONTEND=noninteractive sh -c \
    "apt-get -q update && apt-get -q install -y --no-install-recommends $package_words && apt-get clean" \
    >>"$log" 2>&1; then
    echo "i686-root: installing wine and Mesa in the root failed (see $log)" >&2
    exit 1
fi
rm -rf "$work"
touch "$cache/ready"
echo "i686-root: made the root in $cache"

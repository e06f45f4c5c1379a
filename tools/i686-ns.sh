#!/bin/sh
# Runs COMMAND inside the i386 root that tools/i686-root.sh makes in CACHE,
# with i386 programs run by CACHE/qemu-i386-static: in a new user namespace
# (the machine's users mapped as they are, so the root's files keep their
# owners), mount namespace and PID namespace, where a private binfmt_misc
# (Linux 6.7 or later) sends i386 ELF files to qemu. The machine's own
# binfmt_misc and mounts stay untouched; everything mounted here goes with
# the namespace. The X server's socket folder, /dev and a fresh /proc are
# mounted into the root; INTRO_I686_BIND="HOST:INSIDE ..." mounts more
# folders (INSIDE an absolute path in the root, made when missing). COMMAND
# starts in the caller's working folder when the root has it (bound at the
# same path), else in /.
# COMMAND's exit status is this script's. With --check, says in one line why
# this machine cannot do it (exit 1), or nothing (exit 0).
# Usage: sh tools/i686-ns.sh --check
#        sh tools/i686-ns.sh CACHE COMMAND [ARG...]
set -eu

# check: the one-line reason this machine cannot run the root, or nothing.
check() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "not run as root (the namespace maps the machine's users into it)"
        return 1
    fi
    if ! command -v unshare >/dev/null 2>&1; then
        echo "no unshare (util-linux)"
        return 1
    fi
    release=$(uname -r)
    major=${release%%.*}
    rest=${release#*.}
    minor=${rest%%[!0-9]*}
    case $major$minor in
    *[!0-9]* | "")
        echo "kernel $release: cannot tell whether it has sandboxed binfmt_misc (Linux 6.7 or later)"
        return 1
        ;;
    esac
    if [ "$major" -lt 6 ] || { [ "$major" -eq 6 ] && [ "$minor" -lt 7 ]; }; then
        echo "kernel $release has no sandboxed binfmt_misc (Linux 6.7 or later)"
        return 1
    fi
}

if [ "${1:-}" = --check ]; then
    check
    exit $?
fi
if [ $# -lt 2 ]; then
    echo "usage: sh tools/i686-ns.sh --check | CACHE COMMAND [ARG...]" >&2
    exit 2
fi
if ! reason=$(check); then
    echo "i686-ns: $reason" >&2
    exit 1
fi
cache=$(cd "$1" && pwd)
shift
if [ ! -d "$cache/root" ] || [ ! -x "$cache/qemu-i386-static" ]; then
    echo "i686-ns: no i386 root in $cache (sh tools/i686-root.sh makes it)" >&2
    exit 1
fi

# The inside waits on a pipe until its user namespace has its maps, which
# only a process outside it can write.
gate=$(mktemp -d "${TMPDIR:-/tmp}/intro-i686-ns.XXXXXX")
mkfifo "$gate/open"
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --user --mount --pid --fork --kill-child --propagation private sh -c '
    read -r _ <"$1/open"
    cache=$2
    cwd=$3
    shift 3
    root=$cache/root
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    # i386 ELF executables and shared objects; F opens qemu now, so it runs
    # from inside the root too.
    printf "%s" ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$cache/qemu-i386-static:F" \
        >/proc/sys/fs/binfmt_misc/register
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    if [ -d /tmp/.X11-unix ]; then
        mkdir -p "$root/tmp/.X11-unix"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    fi
    for pair in ${INTRO_I686_BIND:-}; do
        mkdir -p "$root${pair#*:}"
        mount --bind "${pair%%:*}" "$root${pair#*:}"
    done
    # The working folder is kept where the root has it (a bound folder).
    exec chroot "$root" /bin/sh -c '"'"'cd "$0" 2>/dev/null || cd /; exec "$@"'"'"' "$cwd" "$@"
' i686-ns "$gate" "$cache" "$(pwd)" "$@" &
inside=$!
# Ended from outside, the script ends unshare, and with it (--kill-child)
# everything in the namespace.
trap 'kill "$inside" 2>/dev/null; rm -rf "$gate"; exit 143' TERM
trap 'kill "$inside" 2>/dev/null; rm -rf "$gate"; exit 130' INT
trap 'kill "$inside" 2>/dev/null; rm -rf "$gate"; exit 129' HUP
# unshare has made the namespace once /proc/PID/ns/user differs from ours.
self_ns=$(readlink /proc/$$/ns/user)
tries=0
while [ "$(readlink /proc/$inside/ns/user 2>/dev/null || echo "$self_ns")" = "$self_ns" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 500 ] || ! kill -0 "$inside" 2>/dev/null; then
        echo "i686-ns: unshare made no user namespace" >&2
        rm -rf "$gate"
        exit 1
    fi
    sleep 0.01
done
echo "0 0 65536" >"/proc/$inside/uid_map"
echo "0 0 65536" >"/proc/$inside/gid_map"
echo go >"$gate/open"
status=0
wait "$inside" || status=$?
rm -rf "$gate"
exit "$status"

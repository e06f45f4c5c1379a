#!/bin/sh
# Installs the Debian 12 packages that the build, the presentation and the
# test suite need. Safe to run again: apt-get skips what is already there.
# Usage: tools/install-deps.sh [run|export|test]   (default: test, which is a superset)
set -eu
what=${1:-test}

run_pkgs="cmake g++ make pkg-config libsdl2-dev libgl-dev libgl1-mesa-dri libegl-dev libegl-mesa0
libasound2-dev libmpg123-dev libfreetype-dev libfontconfig-dev fontconfig fonts-liberation2 libpng-dev lame"
test_pkgs="libgtest-dev libgmock-dev googletest libbenchmark-dev xdotool x11-utils
x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy mpg123 sox ffmpeg pulseaudio
pulseaudio-utils parallel"
# tools/export.sh: the encoder and the chunk runner.
export_pkgs="ffmpeg parallel"

# The display-mode change talks to the X server's RandR directly.
run_pkgs="$run_pkgs libx11-dev libxrandr-dev"
# SDL's X11 message box draws its text with the X core fonts: without them
# every report box fails to show and is taken as Abort unseen.
run_pkgs="$run_pkgs xfonts-base"
# The fuzzer over the music input (tools/fuzz.sh) is built with clang's libFuzzer.
test_pkgs="$test_pkgs clang libfuzzer-14-dev"
# Xvfb (with xvfb-run, which needs xauth): a display for a machine without a
# desktop, and the tests' own X servers.
run_pkgs="$run_pkgs xvfb xauth"

# The Windows build and its tests (tools/build-windows.sh, the windows phase):
# the mingw-w64 cross compilers with their posix thread model, their objdump
# for the PE headers, wine for the 64-bit build (no i386 architecture: this
# kernel runs no 32-bit code anyway), and the zip's maker (python3).
test_pkgs="$test_pkgs g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
binutils-mingw-w64-x86-64 wine wine64 python3"

# The web phase: Debian's emscripten builds the page; chromium, firefox-esr
# and WebKitGTK (its WebDriver, which brings MiniBrowser) run it; node drives
# them (npm installs tests/web's pinned puppeteer-core; WebKitGTK's WebDriver
# is spoken by tests/web/webdriver.mjs). A node that came with its own npm
# keeps it.
test_pkgs="$test_pkgs emscripten chromium firefox-esr webkit2gtk-driver nodejs"
# The farm phase: a one-node Slurm with its authentication (tests/farm/farm.sh).
test_pkgs="$test_pkgs slurm-wlm munge"
command -v npm >/dev/null 2>&1 || test_pkgs="$test_pkgs npm"

pkgs=$run_pkgs
[ "$what" = test ] && pkgs="$run_pkgs $test_pkgs"
[ "$what" = export ] && pkgs="$run_pkgs $export_pkgs"

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

# Who says it: the tool that asked for the packages.
me=intro
[ "$what" = export ] && me="export"
fail() {
    echo "$me: cannot install$missing: $*" >&2
    exit 1
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || fail "not root, and sudo is not installed"
    SUDO=sudo
fi

# Another apt (an unattended upgrade, a second install) may hold dpkg's lock
# or the package lists' lock for a while. apt waits for dpkg's lock itself
# when told to; for the lists' lock of apt-get update it does not, so a run
# that failed on a lock is tried again until the same bound has passed.
lock_wait=${INTRO_APT_LOCK_WAIT:-300}
case $lock_wait in '' | *[!0-9]*) fail "INTRO_APT_LOCK_WAIT must be a number of seconds, not '$lock_wait'" ;; esac
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# date counts whole seconds and the current one is partly gone: one more
# keeps every wait at least the bound.
give_up=$(($(date +%s) + lock_wait + 1))

# held_lock: the first of apt's lock files that a process holds, as "PID
# PATH" (from /proc/locks, by the file's inode); nothing when none is held.
held_lock() {
    eval "$(apt-config shell apt_lists Dir::State::Lists/d apt_status Dir::State::status/f \
        apt_archives Dir::Cache::Archives/d 2>/dev/null)" || return 0
    for f in "${apt_lists:-/var/lib/apt/lists/}lock" "${apt_status%/*}/lock-frontend" "${apt_status%/*}/lock" \
        "${apt_archives:-/var/cache/apt/archives/}lock"; do
        [ -e "$f" ] || continue
        inode=$(stat -c %i "$f" 2>/dev/null) || continue
        holder=$(awk -v i=":$inode" '$2 != "->" && substr($6, length($6) - length(i) + 1) == i { print $5; exit }' \
            /proc/locks 2>/dev/null) || true
        if [ -n "$holder" ]; then
            echo "$holder $f"
            return 0
        fi
    done
}

# apt waits for another apt's lock without a word: the user is told once,
# before the first try that meets one, which lock it is and how long.
said_wait=0
say_wait_once() {
    [ "$said_wait" -eq 0 ] || return 0
    held=$(held_lock)
    [ -n "$held" ] || return 0
    said_wait=1
    holder=${held%% *}
    by=""
    case $holder in '' | *[!0-9]*) ;; *) by=" (process $holder, $(cat "/proc/$holder/comm" 2>/dev/null || echo unknown))" ;; esac
    echo "$me: another apt$by holds ${held#* }: waiting for it up to $lock_wait s (INTRO_APT_LOCK_WAIT=SECONDS sets the bound)" >&2
}

# apt_run ARGS...: apt-get ARGS with what it says kept in $log; on a lock held
# by another apt it tries again until give_up. Its exit status.
apt_run() {
    while :; do
        say_wait_once
        left=$((give_up - $(date +%s)))
        [ "$left" -lt 0 ] && left=0
        status=0
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$left" "$@" >"$log" 2>&1 || status=$?
        [ "$status" -eq 0 ] && return 0
        grep -q -i -e 'could not get lock' -e 'unable to lock' -e 'unable to acquire' "$log" || return "$status"
        [ "$(date +%s)" -lt "$give_up" ] || return "$status"
        sleep 2
    done
}

# why: apt's own last error line, or its last line when it gave none.
why() {
    line=$(grep '^E: ' "$log" | tail -n 1)
    [ -n "$line" ] || line=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1)
    if grep -q -i -e 'could not get lock' -e 'unable to lock' -e 'unable to acquire' "$log"; then
        # The first line names the lock and, when apt knows it, its holder.
        line=$(grep '^E: ' "$log" | head -n 1)
        echo "another apt held the lock for more than $lock_wait s (${line#E: })"
    else
        line=${line#E: }
        echo "${line:-apt-get failed without saying why}"
    fi
}

echo "installing:$missing" >&2
apt_run update -qq || fail "apt-get update: $(why)"
# shellcheck disable=SC2086 # one word per package
apt_run install -y -qq --no-install-recommends $missing || fail "$(why)"

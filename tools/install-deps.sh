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

pkgs=$run_pkgs
[ "$what" = test ] && pkgs="$run_pkgs $test_pkgs"
[ "$what" = export ] && pkgs="$run_pkgs $export_pkgs"

missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "installing:$missing" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null

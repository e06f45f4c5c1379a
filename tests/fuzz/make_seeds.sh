#!/bin/sh
# The fuzzer's seed corpus: short songs in the shapes the player meets (the
# expected 44.1 kHz stereo, other rates, mono, VBR with and without a Xing
# frame, a tag in front), encoded by lame so no binary lives in the tree.
# Usage: make_seeds.sh OUT_DIR
set -eu
out=$1
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tone() { sox -q -n -r "$1" -c "$2" -b 16 "$tmp/$3.wav" synth 0.4 sine 440 sine 663 gain -4; }
tone 44100 2 s44
tone 48000 2 s48
tone 22050 1 m22
tone 8000 1 m8
lame -S --quiet -b 128 "$tmp/s44.wav" "$out/cbr_128.mp3"
lame -S --quiet -b 32 -t "$tmp/s44.wav" "$out/cbr_no_info.mp3"
lame -S --quiet -V 2 "$tmp/s44.wav" "$out/vbr_xing.mp3"
lame -S --quiet -b 64 "$tmp/s48.wav" "$out/rate_48k.mp3"
lame -S --quiet -b 16 "$tmp/m22.wav" "$out/mono_22k.mp3"
lame -S --quiet -b 8 "$tmp/m8.wav" "$out/mpeg25_8k.mp3"
lame -S --quiet -b 64 --tt seed --ta intro --add-id3v2 "$tmp/m22.wav" "$out/id3v2.mp3"

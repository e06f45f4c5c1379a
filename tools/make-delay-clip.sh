#!/bin/sh
# Writes platform/mpeg/mp3_delay_clip.inc: the short MP3 clip by which the Windows
# build measures its system decoder's filterbank delay. 3000 frames of
# silence at 44100 Hz in stereo with one click at frame 500, encoded by lame
# at 128 kbit/s with no Info frame (so no decoder trims anything), as a C
# array. test_mp3_gapless checks the clip against libmpg123.
# Usage: sh tools/make-delay-clip.sh
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/click.wav" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1], "wb")
w.setnchannels(2)
w.setsampwidth(2)
w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", *((20000, 20000) if i == 500 else (0, 0))) for i in range(3000)))
w.close()
PY
lame -S --quiet -b 128 -t "$tmp/click.wav" "$tmp/click.mp3"
python3 - "$tmp/click.mp3" platform/mpeg/mp3_delay_clip.inc <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "w") as out:
    out.write("// Made by tools/make-delay-clip.sh; %d bytes.\n" % len(data))
    for i in range(0, len(data), 16):
        out.write(" ".join("0x%02x," % b for b in data[i:i + 16]) + "\n")
PY
echo "platform/mpeg/mp3_delay_clip.inc: $(wc -c <"$tmp/click.mp3") bytes of MP3"

#!/usr/bin/env bash
# Makes the encoded sound files the Windows converter tests decode, with the
# tools' own decodes beside them as references (16-bit little-endian raw):
#   sine.wav          2 s, 44,100 Hz stereo, two sines (the source)
#   sine.mp3          lame without its information frame; sine-mp3.raw by mpg123 --no-gapless
#   low.mp3           8,000 Hz mono at 8 kbit/s: its PCM is far more than ten times the file
#   ms-adpcm.wav      sox MS ADPCM; ms-adpcm.raw by sox
#   ima-adpcm.wav     sox IMA ADPCM; ima-adpcm.raw by sox
# Usage: sound-fixtures.sh <folder>. Without sox, lame or mpg123 it makes
# nothing and says so; the tests then skip with that reason.
set -euo pipefail
out=${1:?usage: sound-fixtures.sh <folder>}
mkdir -p "$out"
for tool in sox lame mpg123; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "sound-fixtures: $tool is missing, no sound fixtures made" >&2
    rm -f "$out"/*.mp3 "$out"/*.wav "$out"/*.raw
    exit 0
  fi
done
cd "$out"
sox -n -r 44100 -c 2 -b 16 sine.wav synth 2 sine 440 sine 663 gain -4
lame -S -t -b 128 sine.wav sine.mp3 2>/dev/null
mpg123 -q --no-gapless -e s16 -O sine-mp3.raw sine.mp3
sox -n -r 8000 -c 1 -b 16 low.wav synth 12 sine 300 gain -3
lame -S -t -b 8 low.wav low.mp3 2>/dev/null
mpg123 -q --no-gapless -e s16 -O low-mp3.raw low.mp3
sox sine.wav -e ms-adpcm ms-adpcm.wav
sox ms-adpcm.wav -e signed -b 16 -t raw ms-adpcm.raw
sox sine.wav -e ima-adpcm ima-adpcm.wav
sox ima-adpcm.wav -e signed -b 16 -t raw ima-adpcm.raw
rm -f low.wav

#!/usr/bin/env bash
# Makes seed inputs for the sound fuzz targets in a folder (made at run time,
# never committed): WAVE files of every reader path, Ogg Vorbis and Opus files
# with loop comments, and loop texts. Needs sox, vorbis-tools and opus-tools.
#   tools/make-sound-fuzz-seeds.sh <folder>
set -euo pipefail
out=${1:?folder}
mkdir -p "$out/wave" "$out/ogg" "$out/looptext"
cd "$out"
sox -n -r 22050 -c 1 -b 8 wave/mono8.wav synth 0.05 sine 440
sox -n -r 44100 -c 2 -b 16 wave/stereo16.wav synth 0.05 sine 440 sine 660
sox -n -r 48000 -c 2 -b 24 wave/stereo24.wav synth 0.03 square 300
sox -n -r 44100 -c 2 -e floating-point -b 32 wave/float.wav synth 0.03 sine 500
sox -n -r 8000 -c 3 -b 16 wave/three.wav synth 0.02 sine 200 sine 300 sine 400
# A sampler chunk after the data, and an RF64 file with its ds64 chunk.
python3 - <<'PY'
import struct
pcm = bytes(range(256)) * 4
fmt = struct.pack('<HHIIHHH', 1, 2, 44100, 176400, 4, 16, 0)
smpl = bytes(36) + struct.pack('<IIIIII', 0, 0, 100, 200, 0, 0)
def chunk(i, b): return i + struct.pack('<I', len(b)) + b + (b'\0' if len(b) & 1 else b'')
body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'data', pcm) + chunk(b'smpl', smpl)
open('wave/sampler.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
ds64 = struct.pack('<QQQI', 0, len(pcm), len(pcm) // 4, 0)
body = b'WAVE' + chunk(b'ds64', ds64) + chunk(b'fmt ', fmt) + b'data' + b'\xff' * 4 + pcm + chunk(b'smpl', smpl)
open('wave/rf64.wav', 'wb').write(b'RF64' + b'\xff' * 4 + body)
PY
sox -n -r 44100 -c 2 -b 16 source.wav synth 0.3 sine 440 sine 663
oggenc -Q -q 0 -c LOOPSTART=1000 -c LOOPLENGTH=5000 -o ogg/loop.ogg source.wav
sox -n -r 22050 -c 1 -b 16 mono.wav synth 0.2 sine 300
oggenc -Q -q 0 -o ogg/mono.ogg mono.wav
opusenc --quiet --bitrate 16 source.wav ogg/stereo.opus
opusenc --quiet --bitrate 12 mono.wav ogg/mono.opus
rm -f source.wav mono.wav
# One bit flipped in the top byte of the sample rate (44,100 Hz becomes
# 2,147,527,748): a WAVE file no device could play (the Vorbis one is made
# from the sample game's theme, make-fuzz-seeds.sh).
python3 - <<'PY'
wave = bytearray(open('wave/stereo16.wav', 'rb').read())
wave[24 + 3] ^= 0x80
open('wave/rate.wav', 'wb').write(bytes(wave))
PY
printf 'LOOPSTART=44100\nLOOPLENGTH=88200' > looptext/length.txt
printf 'LOOPSTART=1\r\nLOOPEND=2\r\n' > looptext/end.txt
printf '\xef\xbb\xbfLOOPSTART=5 LOOPEND=6' > looptext/utf8.txt
printf '\xff\xfeL\0O\0O\0P\0S\0T\0A\0R\0T\0=\0\x31\0 \0L\0O\0O\0P\0E\0N\0D\0=\0\x39\0' > looptext/utf16.txt

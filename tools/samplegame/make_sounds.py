#!/usr/bin/env python3
"""Writes the sample game's sounds into a data folder:

    make_sounds.py <Data folder>

  BGM/theme.wav    12 notes of half a second each (44,100 Hz, mono), each
                   a pitch of its own, so that what plays can be told by
                   its pitch; build-data.sh encodes it as BGM/theme.ogg with
                   the loop tags LOOPSTART=44100 and LOOPLENGTH=132300: notes
                   2 to 7 repeat, notes 8 to 11 are never heard.
  BGS/stream.wav   two seconds of a low, slowly swelling chord, looped whole
                   (encoded as BGS/stream.ogg).
  SE/bump.wav      a short falling blip; SE/cursor.wav a shorter high tick.
  BGM/march.mid    a Standard MIDI File of one track: a short tune.

Everything is computed in integers and plain floating point from fixed
numbers, so every run writes the same bytes.
"""
import math
import os
import struct
import sys

RATE = 44100
NOTE_SECONDS = 0.5
# Note frequencies in Hz, one a note, each 1.13 times the one before: a
# note played at 120 % tempo (1.2 times its frequency) then falls between
# two notes, at least 6 % from either, so that what is heard can be told by
# its pitch at either tempo (tools/samplegame/check-sound.py).
THEME_NOTES = [round(300.0 * 1.13 ** i, 1) for i in range(12)]
THEME_AMPLITUDE = 9000
EDGE_SAMPLES = 441  # 10 ms fade at each note's ends, against clicks


def wave_file(path, samples):
    data = b"".join(struct.pack("<h", max(-32768, min(32767, s))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(header + data)


def tone(frequency, count, amplitude, harmonics=(1.0, 0.3, 0.1)):
    samples = []
    for i in range(count):
        edge = min(1.0, i / EDGE_SAMPLES, (count - 1 - i) / EDGE_SAMPLES)
        value = sum(weight * math.sin(2.0 * math.pi * frequency * (k + 1) * i / RATE)
                    for k, weight in enumerate(harmonics))
        samples.append(int(round(amplitude * edge * value / sum(harmonics))))
    return samples


def theme():
    samples = []
    for frequency in THEME_NOTES:
        samples += tone(frequency, int(RATE * NOTE_SECONDS), THEME_AMPLITUDE)
    return samples


def stream():
    count = 2 * RATE
    samples = []
    for i in range(count):
        t = i / RATE
        swell = 0.6 + 0.4 * math.sin(2.0 * math.pi * 0.5 * t)
        value = math.sin(2.0 * math.pi * 110.0 * t) + 0.7 * math.sin(2.0 * math.pi * 165.0 * t)
        samples.append(int(round(5000 * swell * value / 1.7)))
    return samples


def blip(start, end, seconds, amplitude):
    count = int(RATE * seconds)
    samples, phase = [], 0.0
    for i in range(count):
        frequency = start + (end - start) * i / count
        phase += 2.0 * math.pi * frequency / RATE
        decay = 1.0 - i / count
        samples.append(int(round(amplitude * decay * math.sin(phase))))
    return samples


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def march():
    division = 480
    events = b"\x00\xff\x51\x03\x07\xa1\x20"  # tempo: 500,000 us a quarter
    events += b"\x00\xc0\x38"  # program 57 (trumpet)
    for key in (60, 64, 67, 72, 67, 64, 60):
        events += b"\x00\x90" + bytes([key, 96])
        events += variable_length(division) + b"\x80" + bytes([key, 64])
    events += b"\x00\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, division)
    return header + b"MTrk" + struct.pack(">I", len(events)) + events


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = sys.argv[1]
    wave_file(os.path.join(data, "BGM", "theme.wav"), theme())
    wave_file(os.path.join(data, "BGS", "stream.wav"), stream())
    wave_file(os.path.join(data, "SE", "bump.wav"), blip(900.0, 300.0, 0.15, 12000))
    wave_file(os.path.join(data, "SE", "cursor.wav"), blip(1800.0, 1800.0, 0.05, 8000))
    with open(os.path.join(data, "BGM", "march.mid"), "wb") as out:
        out.write(march())


if __name__ == "__main__":
    main()

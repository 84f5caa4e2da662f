#!/usr/bin/env python3
"""Listens to a recording of the sample game and says what it heard:

    check-sound.py <16-bit WAVE file> [--timeline]

The recording is cut into windows of 0.1 s; in each the strongest of the
theme's twelve notes at 100 % and at 120 % tempo (make_sounds.py) is found
with a Goertzel filter, and the BGS's chord (110 and 165 Hz) is measured.
From that timeline it checks, in order of play:

  1. the BGM starts with notes 0, 1, 2 at 100 % tempo;
  2. a sound effect louder than the music is heard (the bump);
  3. the BGM then plays at 120 % tempo (the sound command by file name),
     and over it two more groups of effects: the one queued 20 frames
     after the bump, then the choice window's cursor and decide sounds;
  4. it loops at its tags: notes 2 to 7 only, note 7 followed again by
     note 2, and notes 8 to 11 never heard;
  5. the BGS is heard, then fades until the recording is silent for at
     least half a second;
  6. after that the BGM starts again with note 0 at 100 % tempo.

Prints one line per finding and exits with 1 when a check fails.
--timeline also prints the window-by-window reading.
"""
import math
import struct
import sys

WINDOW = 0.1
NOTES = [round(300.0 * 1.13 ** i, 1) for i in range(12)]
TEMPOS = (1.0, 1.2)
BGS_TONES = (110.0, 165.0)
SILENCE_RMS = 8.0
SILENCE_SECONDS = 0.5
# A note counts when its filter holds most of the window's energy.
NOTE_SHARE = 0.5


def read_wave(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit("%s: not a WAVE file" % path)
    pos, channels, rate, pcm = 12, 0, 0, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
            if bits != 16:
                sys.exit("%s: 16-bit samples expected" % path)
        elif chunk == b"data":
            pcm = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    count = len(pcm) // (2 * channels)
    samples = struct.unpack("<%dh" % (count * channels), pcm[:count * channels * 2])
    return rate, samples[0::channels]


def goertzel_power(window, frequency, rate):
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for value in window:
        s1, s2 = value + coefficient * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (len(window) * len(window) / 4.0)


def read_window(window, rate):
    mean_square = sum(v * v for v in window) / len(window)
    reading = {"rms": math.sqrt(mean_square), "peak": max(abs(v) for v in window), "note": None}
    if mean_square <= 0:
        return reading
    best = (0.0, None)
    for tempo in TEMPOS:
        for index, note in enumerate(NOTES):
            power = goertzel_power(window, note * tempo, rate)
            if power > best[0]:
                best = (power, (index, tempo))
    # A pure tone of amplitude A has mean square A^2 / 2 and power A^2.
    if best[0] / 2.0 >= NOTE_SHARE * mean_square:
        reading["note"] = best[1]
    bgs = sum(goertzel_power(window, tone, rate) for tone in BGS_TONES) / 2.0
    reading["bgs"] = bgs >= NOTE_SHARE * mean_square
    return reading


def timeline(rate, samples):
    size = int(WINDOW * rate)
    return [read_window(samples[at:at + size], rate) for at in range(0, len(samples) - size + 1, size)]


class Listener:
    def __init__(self, readings):
        self.readings = readings
        self.at = 0
        self.failures = []

    def say(self, ok, text):
        print("%s %s" % ("heard:" if ok else "MISSING:", text))
        if not ok:
            self.failures.append(text)

    def seconds(self, index):
        return "%.1f s" % (index * WINDOW)

    def find(self, test, start=None):
        for index in range(self.at if start is None else start, len(self.readings)):
            if test(self.readings[index]):
                return index
        return None

    def notes_in_order(self, notes, tempo):
        start = self.at
        for note in notes:
            found = self.find(lambda r: r["note"] == (note, tempo), start)
            if found is None:
                return None
            start = found
        return start


def listen(readings):
    ear = Listener(readings)
    begin = ear.notes_in_order([0, 1, 2], 1.0)
    ear.say(begin is not None, "the BGM's first notes 0, 1, 2 at 100 %% tempo%s"
            % (" (from %s)" % ear.seconds(ear.find(lambda r: r["note"] == (0, 1.0))) if begin is not None else ""))
    music_peak = max([r["peak"] for r in readings[:begin + 1]] if begin is not None else [0])
    bump = ear.find(lambda r: r["peak"] > 1.5 * music_peak and music_peak > 0)
    ear.say(bump is not None, "a sound effect above the music%s" % (" at " + ear.seconds(bump) if bump else ""))
    if bump is not None:
        ear.at = bump
    faster = ear.find(lambda r: r["note"] is not None and r["note"][1] == 1.2)
    ear.say(faster is not None, "the BGM at 120 %% tempo%s" % (" from " + ear.seconds(faster) if faster else ""))
    if faster is not None:
        ear.at = faster
        # Windows across a change of note read as none; the stretch lasts
        # until another sound (100 % tempo, the BGS, silence) is heard.
        end = ear.find(lambda r: (r["note"] is not None and r["note"][1] != 1.2) or r.get("bgs")
                       or r["rms"] < SILENCE_RMS)
        played = [r["note"][0] for r in readings[faster:end] if r["note"] is not None]
        looped = any(a == 7 and b == 2 for a, b in zip(dedupe(played), dedupe(played)[1:]))
        ear.say(looped and set(played) <= set(range(2, 8)),
                "the loop at its tags: notes %s, note 7 followed by note 2, never notes 8 to 11"
                % " ".join(str(n) for n in dedupe(played)[:14]))
        loud = [i for i in range(faster, end if end is not None else len(readings))
                if readings[i]["peak"] > 1.5 * music_peak]
        groups = [i for i in loud if i - 1 not in loud]
        ear.say(len(groups) >= 2, "effects above the faster music (the queued one, the choice's cursor and decide)%s"
                % ("" if not groups else " at " + ", ".join(ear.seconds(i) for i in groups)))
        ear.at = end if end is not None else len(readings)
    every = [r["note"][0] for r in readings if r["note"] is not None]
    ear.say(not any(n >= 8 for n in every), "no note past the loop's end anywhere")
    bgs = ear.find(lambda r: r.get("bgs"))
    ear.say(bgs is not None, "the BGS%s" % (" from " + ear.seconds(bgs) if bgs else ""))
    if bgs is not None:
        ear.at = bgs
        quiet_windows = int(round(SILENCE_SECONDS / WINDOW))
        quiet = ear.find(lambda r: False)
        for index in range(bgs, len(readings) - quiet_windows + 1):
            if all(r["rms"] < SILENCE_RMS for r in readings[index:index + quiet_windows]):
                quiet = index
                break
        falling = quiet is not None and readings[quiet - 1]["rms"] < max(r["rms"] for r in readings[bgs:quiet])
        ear.say(quiet is not None and falling, "the BGS fading out to silence%s" % (" at " + ear.seconds(quiet) if quiet else ""))
        if quiet is not None:
            ear.at = quiet
    again = ear.find(lambda r: r["note"] == (0, 1.0))
    ear.say(again is not None, "the BGM from its start again%s" % (" at " + ear.seconds(again) if again else ""))
    return ear.failures


def dedupe(values):
    out = []
    for value in values:
        if not out or out[-1] != value:
            out.append(value)
    return out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        sys.exit(__doc__)
    rate, samples = read_wave(args[0])
    readings = timeline(rate, samples)
    if "--timeline" in sys.argv:
        for index, r in enumerate(readings):
            note = "-" if r["note"] is None else "note %d at %d %%" % (r["note"][0], round(r["note"][1] * 100))
            print("%6.1f s  rms %7.1f  peak %6d  %s%s" % (index * WINDOW, r["rms"], r["peak"], note,
                                                       "  BGS" if r.get("bgs") else ""))
    failures = listen(readings)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

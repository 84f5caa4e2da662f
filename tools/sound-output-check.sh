#!/usr/bin/env bash
# Plays a sox-made sine through each Windows sound output under Wine into a
# PulseAudio pipe sink and checks what it wrote: level per channel
# against the memory output's rendering of the same sound (RMS within 1 dB,
# a silent channel under full pan), length after the onset (within 30 ms) and
# frequency (within 0.5 %). A 3D case (an output ending in "-3d") places the
# sound to the listener's right: the right channel must be at least 3 dB
# louder than the left (its reverb tail makes the length free).
#
#   tools/sound-output-check.sh [win64 build dir]
#
# Needs pulseaudio, pulseaudio-utils, sox and python3 (tools/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
work=$(mktemp -d)
pulse="$work/pulse"
"$root/tools/pulse-sink.sh" start "$pulse"
trap '"$root/tools/pulse-sink.sh" stop "$pulse"; rm -rf "$work"' EXIT
eval "$("$root/tools/pulse-sink.sh" env "$pulse")"
# The recording comes from a pipe sink paced by the system clock, made the
# default: recording the null sink's monitor with parec lost whole stretches
# on these machines (a 1 s sine from paplay came back as 500 to 950 ms), while
# the pipe gives every sample the sink played.
fifo="$work/sink.fifo"
pactl load-module module-pipe-sink sink_name=tovix_pipe file="$fifo" format=s16le rate=44100 channels=2 \
  use_system_clock_for_timing=yes >/dev/null
pactl set-default-sink tovix_pipe
export TOVIX_WINEPREFIX=${TOVIX_WINEPREFIX:-$work/prefix}
# Without this value Wine chooses another driver and the sink hears silence.
"$root/tools/wine-run.sh" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1

sox -n -r 44100 -c 2 -b 16 "$work/sine.wav" synth 1 sine 440 gain -9
windows_path() { echo "Z:${1//\//\\}"; }

failures=0
# output volume pan; TOVIX_SOUND_CHECK_CASES (cases split by ",") runs chosen ones.
default_cases=("waveout 255 0" "waveout 128 0" "waveout 255 -10000" "waveout 255 10000"
  "wasapi 255 0" "wasapi 255 10000" "wasapi-exclusive 255 0" "wasapi-restart 255 0"
  "xaudio2 255 0" "xaudio2 128 0" "xaudio2 255 -10000" "xaudio2 255 10000" "xaudio2.7 255 0"
  "xaudio2.7 255 10000" "directsound 255 0" "directsound 128 0" "directsound 255 -10000"
  "directsound 255 10000" "xaudio2-3d 255 0" "directsound-3d 255 0")
if [ -n "${TOVIX_SOUND_CHECK_CASES:-}" ]; then IFS=, read -r -a cases <<<"$TOVIX_SOUND_CHECK_CASES"; else cases=("${default_cases[@]}"); fi
for case in "${cases[@]}"; do
  read -r output volume pan <<<"$case"
  rm -f "$work/capture.raw" "$work/expect.txt"
  cat "$fifo" >"$work/capture.raw" &
  recorder=$!
  sleep 0.5
  (cd "$build/tests" &&
    TOVIX_SOUND_CHECK_WAV=$(windows_path "$work/sine.wav") TOVIX_SOUND_CHECK_OUTPUT=$output \
    TOVIX_SOUND_CHECK_VOLUME=$volume TOVIX_SOUND_CHECK_PAN=$pan \
    TOVIX_SOUND_CHECK_EXPECT=$(windows_path "$work/expect.txt") \
    "$root/tools/wine-run.sh" ./TovixTests.exe --gtest_brief=1 \
      --gtest_filter=SoundWinOutputTest.PlaysTheCheckSoundThroughTheChosenOutput) >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; failures=$((failures + 1)); }
  sleep 0.5
  kill "$recorder"
  wait "$recorder" 2>/dev/null || true
  if ! python3 - "$work/capture.raw" "$work/expect.txt" "$case" <<'PY'; then failures=$((failures + 1)); fi
import math, struct, sys
raw = open(sys.argv[1], "rb").read()
expect_left, expect_right, length_ms = (float(v) for v in open(sys.argv[2]).read().split())
samples = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
left, right = samples[0::2], samples[1::2]
loud = [i for i in range(len(left)) if max(abs(left[i]), abs(right[i])) > 300]
name = sys.argv[3]
if not loud:
    print(f"{name}: nothing was heard"); sys.exit(1)
onset, end = loud[0], loud[-1] + 1
# Silent stretches of 2 ms or more inside the sound (a sine is quiet only for a
# few samples around each zero): the output ran dry.
gaps = [(a, b) for a, b in zip(loud, loud[1:]) if b - a > 88]
gap_samples = sum(b - a for a, b in gaps)
restart = name.split()[0].endswith("-restart")
# A device restart half-way leaves a gap, which the length does not count.
heard_ms = (end - onset - (gap_samples if restart else 0)) / 44.1
# Level and frequency over the middle, away from the edges (for a restart,
# over the longest stretch without a gap).
if restart and gaps:
    edges = [onset] + [x for gap in gaps for x in gap] + [end]
    onset, end = max(zip(edges[0::2], edges[1::2]), key=lambda run: run[1] - run[0])
middle = slice(onset + 4410, end - 4410)
def rms(channel):
    part = channel[middle]
    return math.sqrt(sum(s * s for s in part) / max(len(part), 1))
def db(value, reference):
    return 20 * math.log10(max(value, 1e-9) / max(reference, 1e-9))
louder = left if rms(left) >= rms(right) else right
part = louder[middle]
crossings = [i for i in range(1, len(part)) if part[i - 1] < 0 <= part[i]]
frequency = (len(crossings) - 1) * 44100 / (crossings[-1] - crossings[0]) if len(crossings) > 2 else 0
problems = []
if name.split()[0].endswith("-3d"):
    if db(rms(right), rms(left)) < 3: problems.append("a sound on the right is not louder on the right")
else:
    for label, got, want in (("left", rms(left), expect_left), ("right", rms(right), expect_right)):
        if want < 1:
            if got > 30: problems.append(f"{label} should be silent, RMS {got:.1f}")
        elif abs(db(got, want)) > 1: problems.append(f"{label} RMS {got:.1f}, expected {want:.1f}")
    # A restart also drops what the old device still held (its buffer, up to
    # 60 ms), which the new device cannot play again.
    short_limit = 60 if restart else 30
    if not -short_limit <= heard_ms - length_ms <= 30:
        problems.append(f"length {heard_ms:.1f} ms, expected {length_ms:.0f}")
if abs(frequency - 440) > 440 * 0.005: problems.append(f"frequency {frequency:.2f} Hz")
print(f"{name}: RMS {rms(left):.1f}/{rms(right):.1f} (expected {expect_left:.1f}/{expect_right:.1f}), "
      f"{heard_ms:.1f} ms, {frequency:.2f} Hz"
      + (f", gaps {', '.join(f'{(b - a) / 44.1:.1f} ms at {(a - loud[0]) / 44.1:.0f} ms' for a, b in gaps)}" if gaps else "")
      + ("" if not problems else " FAILED: " + "; ".join(problems)))
sys.exit(1 if problems else 0)
PY
done
exit $((failures > 0))

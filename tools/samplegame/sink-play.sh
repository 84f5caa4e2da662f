#!/usr/bin/env bash
# Plays the sample game as Game.exe under Wine with its sound going to a
# PulseAudio pipe sink (tools/pulse-sink.sh), walks the replay's path with
# keys sent through the X test extension, records everything the sink
# played and lets check-sound.py listen to it:
#
#   sink-play.sh <Game.exe> <sample game folder> <out folder> [MIDI test library]
#
# <out>/sink.wav is the recording (44.1 kHz, 16-bit stereo), <out>/heard.txt
# what check-sound.py heard (its timeline, then its findings). With the MIDI
# test library given it stands beside Game.exe as the MIDI player library;
# without it the game's box about the missing library is answered with Enter.
# Run by hand (like tools/sound-output-check.sh), not by the test stages:
# real time, real output, a busy machine may starve it.
set -euo pipefail
exe=$1 game=$2 out=$3 midi=${4:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/tools/virtual-display.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/game" "$out/sink.raw" "$out/sink.wav" "$out/heard.txt"
mkdir -p "$out/game"
cp -r "$game/Data" "$out/game/"
cp "$exe" "$out/game/Game.exe"
[ -n "$midi" ] && cp "$midi" "$out/game/GuruGuruSMF4.dll"

pulse="$out/pulse"
"$here/tools/pulse-sink.sh" start "$pulse"
eval "$("$here/tools/pulse-sink.sh" env "$pulse")"
fifo="$out/sink.fifo"
rm -f "$fifo"
pactl load-module module-pipe-sink sink_name=tovix_pipe file="$fifo" format=s16le rate=44100 channels=2 \
  use_system_clock_for_timing=yes >/dev/null
pactl set-default-sink tovix_pipe
use_private_wine_prefix "$out/prefix"
"$here/tools/wine-run.sh" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
start_virtual_display

cat "$fifo" >"$out/sink.raw" &
recorder=$!
(cd "$out/game" && exec "$here/tools/wine-run.sh" Game.exe) >"$out/wine.log" 2>&1 &
game_pid=$!
finish() {
  WINEPREFIX=$TOVIX_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  "$here/tools/pulse-sink.sh" stop "$pulse"
}
trap finish EXIT

# The keys, in frames of 1/60 s as replay.txt holds them.
python3 - "$DISPLAY" "$([ -n "$midi" ] && echo with-midi || echo no-midi)" <<'PY'
import ctypes, sys, time
display_name, midi = sys.argv[1].encode(), sys.argv[2]
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = None
for _ in range(100):
    display = x11.XOpenDisplay(display_name)
    if display:
        break
    time.sleep(0.1)
if not display:
    sys.exit("sink-play.sh: no display")

def key(name, seconds):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    x11.XFlush(display)
    time.sleep(seconds)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)

def hold(name, frames):
    if name == "none":
        time.sleep(frames / 60.0)
    else:
        key(name, frames / 60.0)

# Start-up: the window (and without the library its box first).
time.sleep(8)
if midi == "no-midi":
    key("Return", 0.1)
    time.sleep(3)
# At the keeper its message and the choice open: down to the second option
# (the cursor sound) and space to decide (the decide sound). The last walk
# down is held longer than the replay's: a busy machine plays fewer frames
# in the same time, and the player must reach map 1 again.
for step in [("none", 20), ("Right", 100), ("none", 90), ("Down", 3), ("none", 10), ("space", 3), ("none", 60),
             ("Down", 16), ("Right", 96), ("Down", 80), ("none", 40), ("Right", 336), ("Down", 260), ("none", 150)]:
    hold(*step)
PY
sleep 1
finish
trap - EXIT
python3 - "$out/sink.raw" "$out/sink.wav" <<'PY'
import struct, sys
raw = open(sys.argv[1], "rb").read()
raw = raw[: len(raw) // 4 * 4]
header = b"RIFF" + struct.pack("<I", 36 + len(raw)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
open(sys.argv[2], "wb").write(header + b"data" + struct.pack("<I", len(raw)) + raw)
PY
rm -f "$out/sink.raw" "$fifo"
status=0
python3 "$here/tools/samplegame/check-sound.py" "$out/sink.wav" --timeline >"$out/heard.txt" || status=$?
grep -E "^(heard|MISSING):" "$out/heard.txt"
exit $status

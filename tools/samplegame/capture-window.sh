#!/usr/bin/env bash
# Plays the sample game as Game.exe under Wine in a real window on a virtual
# display of its own, and keeps a screenshot of the window:
#   capture-window.sh <Game.exe> <sample game folder> <out folder> [seconds [<TvReplayFrames> [--d3d9 | --d3d11]]]
# The game runs from <out>/game (a copy with Game.exe beside its Data) in a
# private Wine prefix copied from the shared one, so that ending it ends
# nothing else. <out>/Game-window.png is the window after [seconds] (default
# 8) of play; <out>/Game-screen.png the whole display. With a (native)
# TvReplayFrames named, the game gets the Game.ini its "ini" command writes:
# software drawing, or the device named after it; without, it has none and
# starts as a fresh copy does (hardware drawing asked for). With TOVIX_MIDI_LIBRARY
# naming the MIDI test library (TvMidiTestLibrary.dll), it goes beside
# Game.exe as the MIDI player library, and the game must have opened its
# device through it (its calls are kept in <out>/game/MidiTestCalls.txt).
set -euo pipefail
exe=$1 game=$2 out=$3 seconds=${4:-8}
ini_tool=${5:-}
device=${6:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/tools/virtual-display.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/game" "$out/Game-window.png" "$out/Game-screen.png"
mkdir -p "$out/game"
cp -r "$game/Data" "$out/game/"
cp "$exe" "$out/game/Game.exe"
if [ -n "$ini_tool" ]; then "$ini_tool" ini "$out/game/Game.ini" $device; fi
if [ -n "${TOVIX_MIDI_LIBRARY:-}" ]; then cp "$TOVIX_MIDI_LIBRARY" "$out/game/GuruGuruSMF4.dll"; fi

use_private_wine_prefix "$out/prefix"

start_virtual_display

(cd "$out/game" && exec "$here/tools/wine-run.sh" Game.exe) > "$out/wine.log" 2>&1 &
game_pid=$!
finish() {
  WINEPREFIX=$TOVIX_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

if ! window=$(wait_for_window "$game_pid"); then
  echo "capture-window.sh: no window of Game.exe appeared (or it ended first):"; cat "$out/wine.log"; exit 1
fi
# The play is timed from the game's first sound: its window shows before its
# graphics device has started, which on a loaded machine takes many seconds
# more for a device than for software.
if [ -n "${TOVIX_MIDI_LIBRARY:-}" ]; then
  for _ in $(seq 1 120); do
    [ -s "$out/game/MidiTestCalls.txt" ] && break
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 1
  done
fi
sleep "$seconds"
if ! kill -0 "$game_pid" 2>/dev/null; then
  echo "capture-window.sh: Game.exe ended while playing:"; cat "$out/wine.log"; exit 1
fi
if [ -n "${TOVIX_MIDI_LIBRARY:-}" ] && ! head -n 1 "$out/game/MidiTestCalls.txt" 2>/dev/null | grep -qx 'OpenDevice -1 0'; then
  echo "capture-window.sh: the game did not open the MIDI device through $TOVIX_MIDI_LIBRARY"; exit 1
fi
# A device's start-up may have replaced the window first seen: it is looked
# for again, and a grab that meets a window going away is tried once more.
# A back end that presents nothing leaves the window one flat colour; the
# sample game's map shows hundreds. On a loaded machine a device can still be
# starting when the play time is up (the window shows before the device draws
# into it), so a flat window is grabbed again every two seconds, for up to
# TOVIX_CAPTURE_WAIT_SECONDS (default 30) more, while the game runs.
grab_drawn_window() {
  window=$(find_window)
  grab_window "$window" "$out/Game-window.png" || { echo "capture-window.sh: the window could not be grabbed"; return 2; }
  colours=$(convert "$out/Game-window.png" -format %k info:)
  [ "$colours" -ge 16 ]
}
waited=0
while :; do
  status=0
  grab_drawn_window || status=$?
  [ "$status" = 2 ] && exit 1
  [ "$status" = 0 ] || [ "$waited" -ge "${TOVIX_CAPTURE_WAIT_SECONDS:-30}" ] && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 2
  waited=$((waited + 2))
done
import -silent -display "$DISPLAY" -window root "$out/Game-screen.png" ||
  { echo "capture-window.sh: the screen could not be grabbed"; exit 1; }
if [ "$colours" -lt 16 ]; then
  echo "capture-window.sh: the window shows $colours colours: the game drew nothing there"; cat "$out/wine.log"; exit 1
fi
if [ "$waited" -gt 0 ]; then echo "capture-window.sh: the window showed a drawn frame ${waited}s after the play time"; fi
echo "capture-window.sh: $(xwininfo -id "$window" | awk '/Width|Height/ { printf "%s%s ", $1, $2 }')kept as $out/Game-window.png"

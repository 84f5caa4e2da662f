#!/usr/bin/env bash
# Plays the picture scene (pictures.txt) with TvReplayFrames.exe under Wine
# in a real window on a virtual display of its own, takes a screenshot of
# the window's client area while each kept frame is held there, and checks
# it pixel for pixel against the native run's frame of the same name:
#   picture-window.sh <TvReplayFrames.exe> <sample game folder> <script> <out folder> <native out folder>
#                     [--d3d11 | --d3d9 | --d3d9ex]
# <out>/NAME.png is the Wine run's own kept frame, <out>/window/NAME.png the
# screenshot of the window's client area, <out>/window/screen-NAME.png the
# whole display and <out>/window/NAME-beside-native.png the window's frame
# (left) beside the native one (right), to look at. The run uses a private
# Wine prefix copied from the shared one.
# With a device the run draws on it (--d3d9ex: the extended Direct3D 9
# device, which start-up takes when Direct3D 11 does not start; Wine's
# d3d11.dll is switched off for the run). A device rounds and samples by
# rules of its own, so its window is held pixel for pixel to the run's own
# kept frame (what the device read back of the same back buffer), and those
# frames to the native ones by the replay comparison with the device's
# tolerances; the pixels differing from the native frame are printed.
set -euo pipefail
exe=$1 game=$2 script=$3 out=$4 native=$5 device=${6:-}
case "$device" in
  ''|--d3d11|--d3d9) ;;
  --d3d9ex) export WINEDLLOVERRIDES="d3d11=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}" ;;
  *) echo "picture-window.sh: unknown device option $device"; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/../.." && pwd)
. "$here/tools/virtual-display.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out"/*.png "$out"/*.holding "$out"/*.holding.next "$out"/*.captured "$out/window"
mkdir -p "$out/window"

use_private_wine_prefix "$out/prefix"

start_virtual_display

"$here/tools/wine-run.sh" "$exe" play "$game" "$script" "$out" --hold $device > "$out/wine.log" 2>&1 &
run_pid=$!
finish() {
  WINEPREFIX=$TOVIX_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  wait "$run_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

# Each kept frame: wait until it is held, capture the display, cut out the
# client area the run names, and let the run go on.
names=$(awk '{ sub(/#.*/, "") } $1 == "save" { print $2 }' "$script")
for name in $names; do
  for _ in $(seq 1 1200); do
    [ -f "$out/$name.holding" ] && break
    if ! kill -0 "$run_pid" 2>/dev/null; then
      echo "picture-window.sh: the run ended before $name was held:"; cat "$out/wine.log"; exit 1
    fi
    sleep 0.1
  done
  if [ ! -f "$out/$name.holding" ]; then echo "picture-window.sh: $name was never held"; exit 1; fi
  read -r left top width height < "$out/$name.holding"
  # The frame is flipped before it is held; give the display a moment.
  sleep 1
  xwd -silent -root -display "$DISPLAY" | convert xwd:- "$out/window/screen-$name.png"
  convert "$out/window/screen-$name.png" -crop "${width}x${height}+${left}+${top}" +repage "$out/window/$name.png"
  touch "$out/$name.captured"
done
status=0
wait "$run_pid" || status=$?
if [ "$status" != 0 ]; then echo "picture-window.sh: the run failed ($status):"; cat "$out/wine.log"; exit 1; fi

# The frame the window must equal: the native one in software, the run's
# own on a device.
failed=0
for name in $names; do
  reference=$native/$name.png
  [ -z "$device" ] || reference=$out/$name.png
  convert "$out/window/$name.png" "$native/$name.png" +append "$out/window/$name-beside-native.png" || true
  # compare prints the number of differing pixels; 0 when equal.
  differ=$(compare -metric AE "$reference" "$out/window/$name.png" null: 2>&1 || true)
  if [ -n "$device" ]; then
    from_native=$(compare -metric AE "$native/$name.png" "$out/window/$name.png" null: 2>&1 || true)
    echo "picture-window.sh: $name: the window differs from the native frame in $from_native pixels"
  fi
  if [ "$differ" != 0 ]; then
    echo "picture-window.sh: $name: the window differs from $reference in $differ pixels"
    failed=1
  else
    echo "picture-window.sh: $name: the window equals $reference"
  fi
done
exit $failed

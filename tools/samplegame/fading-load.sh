#!/usr/bin/env bash
# The replay driver on a game that is not quite the sample game: a copy
# whose transfers and loads fade over 20 frames (the sample's own take no
# time). The save scene plays on live keys; the frame after the load shows
# the fade, so it is kept but not held to the frame after the save, and the
# run succeeds. Its values follow every variable the game sets (the sample's
# sub key sets variable 6).
#   fading-load.sh <TvReplayFrames> <TvGameDataTool> <sample game folder> <work folder>
set -euo pipefail
driver=$1 data_tool=$2 sample=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/game"
cp -r "$sample/Data" "$sample/FontImages" "$work/game/"
grep -q '^    arguments 160 -1 0$' "$here/CommonEvent.txt"
sed 's/^    arguments 160 -1 0$/    arguments 160 -1 20/' "$here/CommonEvent.txt" > "$work/CommonEvent.txt"
"$data_tool" build common "$work/CommonEvent.txt" "$work/game/Data/BasicData/CommonEvent.dat"
status=0
"$driver" play "$work/game" "$here/saves.txt" "$work/out" --live > "$work/run.log" 2>&1 || status=$?
cat "$work/run.log"
[ "$status" = 0 ] || { echo "FAILED: the driver ended with $status on a game whose load fades"; exit 1; }
grep -q "the load of slot 1 fades in" "$work/run.log" || { echo "FAILED: the faded load was not noted"; exit 1; }
[ -f "$work/out/after-load-1.png" ] || { echo "FAILED: the frame after the load was not kept"; exit 1; }
grep -q " v6=12" "$work/out/values.txt" || { echo "FAILED: the values do not follow variable 6"; exit 1; }

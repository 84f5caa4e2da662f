#!/usr/bin/env bash
# The sample game's own texts hold the tool's promise: built, dumped and
# built again, each gives the same bytes in every stored form (Game.dat in
# the UTF-8 forms; see below).
#   texts-roundtrip.sh <TvGameDataTool> <work folder>
set -euo pipefail
tool=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
failures=0
# Game.dat in the stored forms the game uses (UTF-8): a code-page Game.dat
# of data version 10000 and up reads as an older version (229), which its
# dump shows, so that form does not come back as it was given.
for form in "" --plain; do
  "$tool" build game "$here/Game.txt" "$work/first-Game.dat" $form
  "$tool" dump game "$work/first-Game.dat" > "$work/Game-dumped.txt"
  "$tool" build game "$work/Game-dumped.txt" "$work/second-Game.dat" $form
  cmp "$work/first-Game.dat" "$work/second-Game.dat" || { echo "FAILED: Game.txt ${form:-scrambled}"; failures=$((failures + 1)); }
done
while read -r kind text; do
  mkdir -p "$work/$text"
  "$tool" roundtrip "$kind" "$here/$text.txt" "$work/$text/$text" || { echo "FAILED: $text.txt ($kind)"; failures=$((failures + 1)); }
done <<'TEXTS'
common CommonEvent
tileset TileSetData
database SysDataBase
database DataBase
database CDataBase
map Map001
map Map002
TEXTS
exit $((failures > 0))

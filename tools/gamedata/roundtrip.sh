#!/usr/bin/env bash
# Every kind of data file in its text form: built, dumped back through the
# player's reader and built again must give the same bytes, in every stored
# form. The samples seed the texts, read in both of their stored forms.
set -euo pipefail
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
"$tool" samples "$work"
"$tool" dump game "$work/Game-plain.dat" > "$work/sample.txt"
grep -q '^text 0 Sample Game$' "$work/sample.txt"
# A data version below 10000, which a code-page file would read as 229.
sed 's/^short 15 10000$/short 15 500/' "$work/sample.txt" > "$work/game.txt"
"$tool" build game "$work/game.txt" "$work/edited.dat"
"$tool" dump game "$work/edited.dat" | grep -q '^short 15 500$'

# Each stored form built, dumped and built again, every step as a run of its
# own (the tool forks it rather than starting a program: a run of the
# sanitizer build costs about a second of processor time).
round_trip() {  # kind, text, output name
  "$tool" roundtrip "$1" "$2" "$work/$3"
}
round_trip game "$work/game.txt" Game.dat
# Both stored forms are read. Where the two read as the same text, the
# scrambled form's round trip would repeat the plain form's step for step,
# so it runs only for a text of its own (the tile set's formats differ).
# The leak check ending each step is most of a step's processor time in the
# sanitizer build.
dump_and_round_trip() {  # kind, sample file pattern (%s: the form), output name
  local kind=$1 pattern=$2 name=$3 form
  for form in plain scrambled; do
    # shellcheck disable=SC2059
    "$tool" dump "$kind" "$work/$(printf "$pattern" "$form")" > "$work/$kind-$form.txt"
  done
  round_trip "$kind" "$work/$kind-plain.txt" "$name"
  if ! cmp -s "$work/$kind-plain.txt" "$work/$kind-scrambled.txt"; then
    round_trip "$kind" "$work/$kind-scrambled.txt" "scrambled-$name"
  fi
}
dump_and_round_trip map Map-%s.mps Map.mps
dump_and_round_trip common CommonEvent-%s.dat CommonEvent.dat
dump_and_round_trip export Export-%s.common Export.common
dump_and_round_trip tileset TileSetData-%s.dat TileSetData.dat
dump_and_round_trip database DataBase-%s DataBase
"$tool" dump save "$work/Save.sav" > "$work/save.txt"
round_trip save "$work/save.txt" Save.sav
# The sample save itself is what the player writes for what it reads.
cmp "$work/Save.sav" "$work/first-Save.sav"
# A hand-written map: fields left out keep their defaults.
printf 'name Hand 地図\nwidth 3\nheight 2\nevent 1\n  id 4\n  page 1\n    command 2\n      arguments 101 0\n      texts 1\n        - hi\\nthere\n      arguments 0\n' > "$work/hand.txt"
"$tool" build map "$work/hand.txt" "$work/hand.mps"
"$tool" dump map "$work/hand.mps" > "$work/hand-read.txt"
grep -q '^        - hi\\nthere$' "$work/hand-read.txt"
grep -q '^name Hand 地図$' "$work/hand-read.txt"
round_trip map "$work/hand-read.txt" Hand.mps
# Lines out of place and layers that do not fill the size are refused.
printf 'name X\nbogus 1\n' > "$work/bad.txt"
printf 'width 1\nheight 1\nlayer 3\n  columns 1\n    cells 1 2\n' > "$work/short.txt"
for bad in bad short; do
  if "$tool" build map "$work/$bad.txt" "$work/bad.mps" 2>/dev/null; then exit 1; fi
done

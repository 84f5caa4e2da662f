#!/usr/bin/env bash
# Builds the sample game from the texts and the image generator:
#   build-data.sh <TvGameDataTool> <TvSampleImages> <TvArchiveTool> <TvFontImageTool> <out>
# <out>/Data is the game's data folder (beside it the program goes),
# <out>-japanese the same game as a Japanese one (the player's own messages
# in Japanese) that wants the MIDI player library, and
# <out>-zelk/Data.zelk the same folder packed, with the icon list file that
# the folder leaves to the search for its icon files. FontImages beside each
# holds font data images of the IPA Gothic font (ASCII, kana and the
# Japanese punctuation) at the sizes the game's texts use, <size>.fntf: the
# replay draws its compared frames with them on every platform. A new folder is
# built beside the old one and moved over it only when every file was made,
# so a failed build leaves no half-made game.
set -euo pipefail
data_tool=$1 images_tool=$2 archive_tool=$3 font_tool=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
next=$out.next
rm -rf "$next" "$next-zelk" "$next-japanese"
mkdir -p "$next/Data/BasicData" "$next/Data/MapData" "$next-zelk"
basic=$next/Data/BasicData
"$data_tool" build game "$here/Game.txt" "$basic/Game.dat"
"$data_tool" build common "$here/CommonEvent.txt" "$basic/CommonEvent.dat"
"$data_tool" build tileset "$here/TileSetData.txt" "$basic/TileSetData.dat"
for database in SysDataBase DataBase CDataBase; do
  "$data_tool" build database "$here/$database.txt" "$basic/$database"
done
for map in Map001 Map002; do
  "$data_tool" build map "$here/$map.txt" "$next/Data/MapData/$map.mps"
done
"$images_tool" "$next/Data"
# The movie a picture shows: a Theora clip with a Vorbis track.
bash "$here/../theora-fixtures.sh" --movie "$next/Data/Picture/movie_loop.ogv"
# The clip scene's clip, twice: Ogg Theora (the library plays it) and Motion
# JPEG (only the platform's frameworks do) of the same 100 x 60 pictures.
clips=$next/clips
bash "$here/../theora-fixtures.sh" "$clips"
bash "$here/../avi-fixtures.sh" "$clips"
for pair in odd.ogv:clip_loop.ogv mjpeg.avi:clip_loop.avi; do
  if [ -f "$clips/${pair%%:*}" ]; then mv "$clips/${pair%%:*}" "$next/Data/Picture/${pair#*:}"; fi
done
rm -rf "$clips"
# The sounds: computed by make_sounds.py; the BGM (with its loop tags) and
# the BGS encoded as Ogg Vorbis with fixed stream serial numbers, so every
# build writes the same files.
python3 "$here/make_sounds.py" "$next/Data"
oggenc -Q -q 4 -s 1 -c LOOPSTART=44100 -c LOOPLENGTH=132300 -o "$next/Data/BGM/theme.ogg" "$next/Data/BGM/theme.wav"
oggenc -Q -q 2 -s 2 -o "$next/Data/BGS/stream.ogg" "$next/Data/BGS/stream.wav"
rm "$next/Data/BGM/theme.wav" "$next/Data/BGS/stream.wav"
# An archive cannot be searched for icon files: its list names them. The
# folder keeps none, so that its plays find them by the search.
printf 'icon001.png\n' > "$basic/EncodedIconList.xxxxx"
# Not scrambled: the player opens it whatever built-in key its kind selects.
(cd "$next-zelk" && "$archive_tool" pack ../"$(basename "$next")"/Data Data.zelk --plain >/dev/null)
rm "$basic/EncodedIconList.xxxxx"
# The message font (size 22 is drawn at 21), the ruby (10 at 9), and the
# larger size of the keeper's message.
font=$(fc-match -f '%{file}' 'IPAGothic' 2>/dev/null || true)
[ -f "$font" ] || font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
mkdir -p "$next/FontImages"
for size in 9 21 28; do
  text=$next/FontImages/$size.txt
  { "$font_tool" render "$font" "$size" 0x20 0x7e 2
    "$font_tool" render "$font" "$size" 0x3000 0x30ff 2 | sed -n '/^glyph /,$p'
  } | sed 's/^codepage .*/codepage 65001/' > "$text"
  "$font_tool" build "$text" "$next/FontImages/$size.fntf"
  rm "$text"
done
cp -r "$next/FontImages" "$next-zelk/"
# The Japanese copy shares every file but Game.dat (hard links where the
# file system has them).
cp -al "$next" "$next-japanese" 2>/dev/null || cp -r "$next" "$next-japanese"
rm "$next-japanese/Data/BasicData/Game.dat"
sed -e 's/^byte 3 0$/byte 3 1/' -e 's/^byte 20 1$/byte 20 0/' "$here/Game.txt" > "$next-japanese/Game.txt"
grep -qx 'byte 3 1' "$next-japanese/Game.txt" && grep -qx 'byte 20 0' "$next-japanese/Game.txt" ||
  { echo "build-data.sh: Game.txt no longer holds the bytes the Japanese copy changes" >&2; exit 1; }
"$data_tool" build game "$next-japanese/Game.txt" "$next-japanese/Data/BasicData/Game.dat"
rm "$next-japanese/Game.txt"
rm -rf "$out" "$out-zelk" "$out-japanese"
mv "$next" "$out"
mv "$next-zelk" "$out-zelk"
mv "$next-japanese" "$out-japanese"

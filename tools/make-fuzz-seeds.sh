#!/usr/bin/env bash
# Makes the starting inputs of the format fuzz targets, one folder per target
# below <out> (made at build time, never committed): what TvFuzzSeeds writes
# with the project's own writers, the sample game's data files, and sounds of
# the reference encoders (sox, vorbis-tools, opus-tools, lame; a missing one
# leaves its seeds out). Where a target takes selector bytes before the file,
# they are put in front.
#   tools/make-fuzz-seeds.sh <TvFuzzSeeds> <sample game folder> <out>
set -euo pipefail
seeds_tool=$1 game=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
"$seeds_tool" "$out" "$here/fontimage/builtin/fallback.txt"

# put <target> <name> <file> [prefix bytes as printf escapes]
put() {
  mkdir -p "$out/$1"
  { printf "${4:-}"; cat "$3"; } > "$out/$1/$2"
}

basic=$game/Data/BasicData
put FuzzBasicInfo Game.dat "$basic/Game.dat"
put FuzzCommonEvent CommonEvent.dat "$basic/CommonEvent.dat"
put FuzzTileset TileSetData.dat "$basic/TileSetData.dat"
# The database target splits the input at data[0] x (size - 1) / 255: 255
# keeps it all as the ".dat" file, 0 all as the ".project" file.
for database in SysDataBase DataBase CDataBase; do
  put FuzzDatabase "$database.dat" "$basic/$database.dat" '\377'
  put FuzzDatabase "$database.project" "$basic/$database.project" '\000'
done
for map in "$game"/Data/MapData/*.mps; do
  put FuzzMapFile "$(basename "$map")" "$map"
  put FuzzEventPage "$(basename "$map")" "$map"
done
# The cursor target's first byte is the kind: game, tile set, common
# events, database, map.
put FuzzDataFileCursor Game.dat "$basic/Game.dat" '\000'
put FuzzDataFileCursor TileSetData.dat "$basic/TileSetData.dat" '\001'
put FuzzDataFileCursor CommonEvent.dat "$basic/CommonEvent.dat" '\002'
put FuzzDataFileCursor DataBase.dat "$basic/DataBase.dat" '\003'
put FuzzDataFileCursor Map001.mps "$game/Data/MapData/Map001.mps" '\004'
for image in "$game"/Data/Picture/*.png; do
  [ -e "$image" ] || continue
  put FuzzImagePng "sample-$(basename "$image")" "$image"
done
[ -e "$game-zelk/Data.zelk" ] && put FuzzArchive sample.zelk "$game-zelk/Data.zelk" '\000'
put FuzzInputReplay replay.txt "$here/samplegame/replay.txt"
# The sound requests: the first byte 0 reads loop tags from a file's first
# bytes; 1-3 a by-name request (BGM, BGS, SE) after four value bytes.
[ -e "$game/Data/BGM/theme.ogg" ] && put FuzzSoundRequest theme-tags.ogg "$game/Data/BGM/theme.ogg" '\000'
# The sample game's looping BGM and its BGS as Ogg seeds, and the BGM with a
# byte of its setup header flipped and the page checksum made good (a
# codebook that forms no code: it once divided by zero at the loop's seek).
for sound in BGM/theme.ogg BGS/stream.ogg; do
  [ -e "$game/Data/$sound" ] && put FuzzSoundOgg "sample-$(basename "$sound")" "$game/Data/$sound"
done
# The theme damaged past the Ogg layer (the page's checksum made good): a
# setup header whose codebook forms no code, and the identification
# header's rate with one bit flipped in its top byte (44,100 Hz becomes
# 2,147,527,748).
if [ -e "$game/Data/BGM/theme.ogg" ]; then
  mkdir -p "$out/FuzzSoundPlay"
  python3 - "$game/Data/BGM/theme.ogg" "$out" <<'PY'
import sys
original = open(sys.argv[1], 'rb').read()
def page_bytes(data, at):
    segments = data[at + 26]
    return 27 + segments + sum(data[at + 27:at + 27 + segments])
def crc(bytes_):
    value = 0
    for b in bytes_:
        value ^= b << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7 if value & 0x80000000 else value << 1) & 0xFFFFFFFF
    return value
def flipped(page, offset, bits):
    data = bytearray(original)
    at = 0 if page == 0 else page_bytes(data, 0)
    data[at + offset] ^= bits
    data[at + 22:at + 26] = bytes(4)
    data[at + 22:at + 26] = crc(data[at:at + page_bytes(data, at)]).to_bytes(4, 'little')
    return bytes(data)
out = sys.argv[2]
# The second page holds the comments and the setup header.
open(out + '/FuzzSoundOgg/theme-damaged-setup.ogg', 'wb').write(flipped(1, 1000, 0xFF))
# The first page: its 27-byte header, one lacing value, the rate's top byte
# at 15 in the packet.
rate = flipped(0, 27 + 1 + 15, 0x80)
for target in ('FuzzSoundOgg', 'FuzzSoundPlay'):
    open(out + '/' + target + '/theme-rate.ogg', 'wb').write(rate)
PY
fi
mkdir -p "$out/FuzzSoundRequest"
printf '\001\036\120\036\000BGM/theme.ogg\r\n80\n120\n44100' > "$out/FuzzSoundRequest/bgm-lines"
printf '\001\000\144\031\012BGM/march.mid\n\n' > "$out/FuzzSoundRequest/midi-blank-tempo"
printf '\002\005\144\031\000BGS/stream.ogg\n70' > "$out/FuzzSoundRequest/bgs-volume"
printf '\003\000\144\031\000SE/bump.wav' > "$out/FuzzSoundRequest/effect"
printf '\001\000\144\031\000INITIALIZE' > "$out/FuzzSoundRequest/reset"
printf '\002\000\144\031\000x\n' > "$out/FuzzSoundRequest/unusable"
# Icon list files: the sample game's, one with "\r\n" line ends, short and
# signed lines, a duplicate number and a zero byte.
mkdir -p "$out/FuzzIconList"
printf 'icon001.png\n' > "$out/FuzzIconList/sample.txt"
printf 'icon001.png\r\nicon5.png\nab\n\nicon-3.png\nicon 7.png\nicon1000.png\nicon12345.png\nicon005.png\n' \
  > "$out/FuzzIconList/lines.txt"
printf 'icon9999.png\n\0icon5.png\n' > "$out/FuzzIconList/zero.txt"
mkdir -p "$out/FuzzGameIni" "$out/FuzzDatabaseCsv"
printf 'Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n' \
  > "$out/FuzzGameIni/Game.ini"
printf 'name,hp,"quoted, text"\r\nHero,100,"say ""hi"""\r\nSlime,5,\r\n' > "$out/FuzzDatabaseCsv/table.csv"
# Tile-image entries of the system command: whole, short, empty fields,
# signs, a huge number and the reset word.
mkdir -p "$out/FuzzTileImageList"
printf 'a.png=>1,16,32/4,10' > "$out/FuzzTileImageList/whole.txt"
printf 'Picture/tile.png=>3,5' > "$out/FuzzTileImageList/short.txt"
printf 'b.png=>,,/,' > "$out/FuzzTileImageList/empty.txt"
printf 'c.png=>+7,-3,x/-2,0' > "$out/FuzzTileImageList/signs.txt"
printf 'd.png=>99999999999,1,1/1,1' > "$out/FuzzTileImageList/huge.txt"
printf 'RESET' > "$out/FuzzTileImageList/reset.txt"

# Sounds of the reference encoders.
sounds=$out/.sounds
if command -v sox >/dev/null && command -v oggenc >/dev/null && command -v opusenc >/dev/null; then
  bash "$here/make-sound-fuzz-seeds.sh" "$sounds" >/dev/null 2>&1 || echo "make-fuzz-seeds: some sound seeds failed" >&2
fi
if command -v sox >/dev/null && command -v lame >/dev/null; then
  mkdir -p "$sounds/mp3"
  sox -n -r 44100 -c 2 -b 16 "$sounds/mp3.wav" synth 0.3 sine 440 sine 550
  lame --quiet -b 64 "$sounds/mp3.wav" "$sounds/mp3/cbr.mp3"
  lame --quiet -V 6 --id3v2-only --tt Seed "$sounds/mp3.wav" "$sounds/mp3/vbr-id3v2.mp3"
  lame --quiet -m m -b 32 --id3v1-only --tt Seed "$sounds/mp3.wav" "$sounds/mp3/mono-id3v1.mp3"
  rm -f "$sounds/mp3.wav"
fi
for file in "$sounds"/wave/* "$sounds"/ogg/* "$sounds"/mp3/* "$sounds"/looptext/*; do
  [ -e "$file" ] || continue
  name=$(basename "$file")
  case "$file" in
    */wave/*) targets="FuzzSoundWave FuzzSoundAcmWave FuzzSoundPlay" ;;
    */ogg/*) targets="FuzzSoundOgg FuzzSoundPlay" ;;
    */mp3/*) targets="FuzzSoundMp3Scan FuzzSoundMp3Decode FuzzSoundPlay" ;;
    */looptext/*) targets="FuzzSoundLoopText" ;;
  esac
  for target in $targets; do put "$target" "$name" "$file"; done
done
rm -rf "$sounds"
# The download response target: a choice byte, the status and length lines,
# the body (its own bytes choose the piece sizes).
mkdir -p "$out/FuzzDownloadResponse"
printf '\001200\n11\nhello world' > "$out/FuzzDownloadResponse/length"
printf '\003200\nxyz\n\000\001abc' > "$out/FuzzDownloadResponse/bad-length"
printf '\005404\n' > "$out/FuzzDownloadResponse/not-found"
printf '\001200\n-5\nbody\001\002' > "$out/FuzzDownloadResponse/negative"
# The full-path target: a flags byte (1 no path, 2 a two-byte output size,
# 4 the path repeated 64 x flags/8 times), the output size, the base
# folder's length in two bytes, the base folder, then the path.
mkdir -p "$out/FuzzFullPath"
printf '\000\200\007\000C:\\Game..\\Data\\.\\Map001.mps' > "$out/FuzzFullPath/relative"
printf '\002\000\020\010\000D:/a/b/c\\\\server\\share\\x\\..\\y' > "$out/FuzzFullPath/unc"
printf '\000\020\002\000C:\\Windows\\System32\\..\\..\\..\\x' > "$out/FuzzFullPath/small-output"
printf '\001\100\007\000C:\\Base' > "$out/FuzzFullPath/no-path"
printf '\002\000\020\001\000/Picture/\225\134\225\134.png' > "$out/FuzzFullPath/shift-jis"
printf '\376\000\020\002\000C:abcdefghij' > "$out/FuzzFullPath/long-name"
printf '\366\000\020\002\000C:a/../' > "$out/FuzzFullPath/long-climb"
touch "$out/.made"

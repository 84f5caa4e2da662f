#!/usr/bin/env bash
# Plays damaged copies of the sample game and checks, for each, the
# message shown, the exit code and that the game's files stay as they were:
#   damaged-copies.sh <TvReplayFrames> <sample game folder> <work folder> [case...]
# Each copy is <work>/<case>/game, its run's frames and messages in
# <work>/<case>/out (messages.txt: one line per message box or error window).
# Cases (all when none is named): no-data two-archives truncated-common
# map-byte-sum missing-image missing-map map-byte-sum-in-play ini damaged-hero database-byte-sum
# tileset-byte-sum map-without-tileset empty-map damaged-save.
set -uo pipefail
driver=$1 sample=$2 work=$3
shift 3
all="no-data two-archives truncated-common map-byte-sum missing-image missing-map map-byte-sum-in-play ini damaged-hero"
all+=" database-byte-sum tileset-byte-sum map-without-tileset empty-map damaged-save"
wanted=" ${*:-$all} "
chosen() { [[ $wanted == *" $1 "* ]]; }
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
failures=0

fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }

# A fresh copy with the software Game.ini; the case's damage follows.
prepare() {
  case=$1
  rm -rf "${work:?}/$case"
  mkdir -p "$work/$case/game" "$work/$case/out"
  game=$work/$case/game
  out=$work/$case/out
  cp -r "$sample/Data" "$game/"
  "$driver" ini "$game/Game.ini"
}

# One byte in the middle of the file changed: its byte sum fails.
flip_middle_byte() {
  local file=$1 size byte
  size=$(stat -c %s "$file")
  byte=$(od -An -tu1 -j $((size / 2)) -N1 "$file" | tr -d ' ')
  printf "\\x$(printf %02x $(( (byte + 1) % 256 )))" | dd of="$file" bs=1 seek=$((size / 2)) conv=notrunc status=none
}

# The files of the copy with their sums (Game.ini and the error log apart).
sums() { (cd "$game" && find . -type f ! -name Game.ini ! -name Game_ErrorLog.txt -print0 | sort -z | xargs -0r sha256sum); }

run() {  # script (a path, or a name beside this file), expected exit code
  local script=$1 expected=$2 code
  [ -f "$script" ] || script=$here/$script
  sums > "$work/$case/before.txt"
  "$driver" play "$game" "$script" "$out" --here > "$out/run.log" 2>&1
  code=$?
  [ "$code" = "$expected" ] || fail "exit code $code, expected $expected ($(tail -3 "$out/run.log" | tr '\n' ' '))"
  # The driver ends a damaged file's run through the player's own end, so
  # a leak reported here is the player's.
  ! grep -q "LeakSanitizer" "$out/run.log" || fail "a leak was reported: $(grep -m1 -A3 'LeakSanitizer' "$out/run.log" | tr '\n' ' ')"
  sums > "$work/$case/after.txt"
}

unchanged() {
  diff -u "$work/$case/before.txt" "$work/$case/after.txt" > "$work/$case/changes.txt" ||
    fail "the game's files changed: $(grep '^[-+][^-+]' "$work/$case/changes.txt" | tr '\n' ' ')"
}

said() {  # pattern the messages must hold
  grep -q -- "$1" "$out/messages.txt" 2>/dev/null || fail "no message matching \"$1\" (messages: $(cat "$out/messages.txt" 2>/dev/null | tr '\n' ' '))"
}

ini_rewritten() {  # the player's Game.ini: CR LF lines, no NUL, a short file
  local ini=$game/Game.ini
  [ -f "$ini" ] || { fail "no Game.ini written"; return; }
  [ "$(stat -c %s "$ini")" -lt 5000 ] || fail "Game.ini is $(stat -c %s "$ini") bytes"
  if LC_ALL=C grep -q -P '\x00' "$ini"; then fail "Game.ini holds NUL bytes"; fi
  local lf crlf
  lf=$(tr -cd '\n' < "$ini" | wc -c)
  crlf=$(LC_ALL=C grep -c $'\r$' "$ini")
  [ "$lf" -gt 0 ] && [ "$lf" = "$crlf" ] || fail "Game.ini lines do not all end in CR LF ($crlf of $lf)"
  grep -q "SoftModeFlag" "$ini" || fail "Game.ini lacks SoftModeFlag"
}

# 1. No Data folder: start-up stops with its message; nothing is written.
if chosen no-data; then
  prepare no-data
  rm -rf "$game/Data" "$game/Game.ini"
  run damaged.txt 1
  unchanged
  said "box:"
  [ ! -e "$game/Game.ini" ] || fail "a Game.ini was written without one read"
fi

# 2. Two archives of different kinds in the Data folder.
if chosen two-archives; then
  prepare two-archives
  rm -rf "$game/Data"
  mkdir -p "$game/Data"
  cp "$sample-zelk/Data.zelk" "$game/Data/First.zelk"
  cp "$sample-zelk/Data.zelk" "$game/Data/Second.zelk"
  # The kind is the archive's code in bytes 46-47: 300 for the second.
  printf '\x2c\x01' | dd of="$game/Data/Second.zelk" bs=1 seek=46 conv=notrunc status=none
  run damaged.txt 1
  unchanged
  said "First.zelk"
  said "Second.zelk"
fi

# 3. CommonEvent.dat cut short: to half, to nothing, by its last byte. Each
#    ends the game with the same message.
if chosen truncated-common; then
  for cut in half empty last-byte; do
    prepare "truncated-common-$cut"
    file=$game/Data/BasicData/CommonEvent.dat
    size=$(stat -c %s "$file")
    case $cut in
      half) truncate -s $((size / 2)) "$file" ;;
      empty) truncate -s 0 "$file" ;;
      last-byte) truncate -s $((size - 1)) "$file" ;;
    esac
    run damaged.txt 1
    said "^box: Error | .*CommonEvent.dat"
  done
fi

# 4. Map 1 failing its byte sum: renamed aside, exit code 1.
if chosen map-byte-sum; then
  prepare map-byte-sum
  file=$game/Data/MapData/Map001.mps
  flip_middle_byte "$file"
  run damaged.txt 1
  [ ! -e "$file" ] || fail "the damaged map was not renamed"
  [ "$(find "$game/Data/MapData" -name 'Map001*' | wc -l)" = 1 ] || fail "the renamed map is missing"
fi

# 5. A missing character image: the error window (its frame kept), the
#    error log, and play goes on after the confirm.
if chosen missing-image; then
  prepare missing-image
  rm "$game/Data/CharaChip/wanderer.png"
  printf 'error missing-image\n' | cat - "$here/damaged.txt" > "$work/$case/script.txt"
  run "$work/$case/script.txt" 0
  unchanged
  said "wanderer.png"
  [ -s "$game/Game_ErrorLog.txt" ] || fail "no Game_ErrorLog.txt lines"
  [ -f "$out/missing-image.png" ] || fail "the error window's frame was not kept"
  [ -f "$out/later.png" ] || fail "play did not go on after the confirm"
fi

# 6. A transfer to a missing map: the map reader's message box names the
#    file, and the game ends there (normally, exit code 0) rather than
#    playing on without a map; no error window, so no error log lines.
if chosen missing-map; then
  prepare missing-map
  rm "$game/Data/MapData/Map002.mps"
  run damaged-transfer.txt 0
  unchanged
  said "^box: .*Map002.mps"
  ! grep -q "^error:" "$out/messages.txt" || fail "an error window was shown: $(grep '^error:' "$out/messages.txt")"
  [ ! -s "$game/Game_ErrorLog.txt" ] || fail "Game_ErrorLog.txt holds lines: $(head -3 "$game/Game_ErrorLog.txt")"
  [ -f "$out/before-transfer.png" ] || fail "the walk to the transfer was not played"
  played=$(sed -n 's/^TvReplayFrames: \([0-9]*\) frames played.*/\1/p' "$out/run.log")
  scripted=$(awk '$1 !~ /^(#|seed|save|error)/ && NF == 2 {n += $2} END {print n}' "$here/damaged-transfer.txt")
  [ -n "$played" ] && [ "$played" -lt "$scripted" ] || fail "the game played on: $played of $scripted frames"
fi

# 6b. A transfer to a map failing its byte sum while the title's music
#     plays: the game ends with code 1, the map renamed aside, and nothing
#     of the running game (its music streams) is left behind.
if chosen map-byte-sum-in-play; then
  prepare map-byte-sum-in-play
  file=$game/Data/MapData/Map002.mps
  flip_middle_byte "$file"
  run damaged-transfer.txt 1
  [ ! -e "$file" ] || fail "the damaged map was not renamed"
  [ -f "$out/before-transfer.png" ] || fail "the walk to the transfer was not played"
fi

# 7. Game.ini with NUL bytes, of 20 KB, with LF-only lines, empty: the game
#    plays with what it can read and writes its own file back.
if chosen ini; then
  for ini_case in nul big lf empty; do
    prepare "ini-$ini_case"
    ini=$game/Game.ini
    case $ini_case in
      nul) { printf 'SoftModeFlag=1\0\0\0WindowModeFlag=1\0'; } > "$ini" ;;
      big) { cat "$ini"; head -c 20480 /dev/zero | tr '\0' 'x'; } > "$ini.new" && mv "$ini.new" "$ini" ;;
      lf) tr -d '\r' < "$ini" > "$ini.new" && mv "$ini.new" "$ini" ;;
      empty) : > "$ini" ;;
    esac
    run damaged.txt 0
    unchanged
    ini_rewritten
    [ -f "$out/later.png" ] || fail "the game did not play"
  done
fi

# The error window and the error log of a start-up failure: shown and
# answered before the game ends (or goes on).
# Changes one byte of a file (at the share of its length given, the middle
# by default).
flip_at() {
  local file=$1 share=${2:-1/2} size byte at
  size=$(stat -c %s "$file")
  at=$((size * ${share%/*} / ${share#*/}))
  byte=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
  printf "\\x$(printf %02x $(( (byte + 1) % 256 )))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
}

logged() {  # pattern the error log must hold
  grep -q -- "$1" "$game/Game_ErrorLog.txt" 2>/dev/null || fail "no error log line matching \"$1\""
}

# 8. A damaged hero image: the error window at start-up is kept and
#    confirmed, and play goes on.
if chosen damaged-hero; then
  prepare damaged-hero
  head -c 100 "$sample/Data/CharaChip/hero.png" > "$game/Data/CharaChip/hero.png"
  run damaged.txt 0
  unchanged
  said "^error: .*hero.png"
  logged "hero.png"
  [ -f "$out/later.png" ] || fail "play did not go on after the confirm"
fi

# 9. SysDataBase.dat and TileSetData.dat failing their byte sums while the
#    game loads: each is renamed aside and the game ends with code 1 after
#    the error window, which is logged. The byte changed is the stored sum
#    (header byte 2 of both kinds): a byte changed in the body may instead
#    break the layout the reader checks before the sum, wherever the data
#    happen to put their counts.
flip_stored_sum() {
  local file=$1 byte
  byte=$(od -An -tu1 -j 2 -N1 "$file" | tr -d ' ')
  printf "\\x$(printf %02x $(( (byte + 1) % 256 )))" | dd of="$file" bs=1 seek=2 conv=notrunc status=none
}
for kind in database:SysDataBase tileset:TileSetData; do
  name=${kind#*:}
  chosen "${kind%%:*}-byte-sum" || continue
  prepare "${kind%%:*}-byte-sum"
  file=$game/Data/BasicData/$name.dat
  flip_stored_sum "$file"
  run damaged.txt 1
  said "^error: .*$name.dat"
  logged "$name.dat"
  [ ! -e "$file" ] && [ -e "$file.broken" ] || fail "the damaged file was not renamed"
done

# 10. Map 1 names a tile set the game lacks (a tile set file of none), or is
#     a map of 0 x 0 cells: the map-transfer message names the map, and the
#     game ends there (normally) before any frame.
if chosen map-without-tileset; then
  prepare map-without-tileset
  # A plain tile set file (format 4) with no tile set.
  printf '\x00Z\x00\x00ELUKM\x00\xd2\x00\x00\x00\x00\xcf' > "$game/Data/BasicData/TileSetData.dat"
fi
if chosen empty-map; then
  prepare empty-map
  # A plain map file: no name, tile set 0, 0 x 0 cells, no layers stored, no
  # events.
  { printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00ZELKM\x00U\x00\x00\x00'
    printf '\x00\x00\x00\x00e\x01\x00\x00\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\x00'
  } > "$game/Data/MapData/Map001.mps"
fi
for case in map-without-tileset empty-map; do
  chosen "$case" || continue
  game=$work/$case/game out=$work/$case/out
  printf 'seed 7\nnone 30\n' > "$work/$case/script.txt"
  run "$work/$case/script.txt" 0
  unchanged
  said "^box: .*Map001.mps"
  played=$(sed -n 's/^TvReplayFrames: \([0-9]*\) frames played.*/\1/p' "$out/run.log")
  [ "$played" = 0 ] || fail "the game played $played frames without a map"
done

# 11. A save cut to half its length, or with a byte changed: loading it
#     shows the damage in the error window, the file is moved aside as
#     .broken, and play goes on.
if chosen damaged-save; then
  for damage in truncated flipped; do
    prepare "damaged-save-$damage"
    printf 'seed 7\nnone 10\nsavegame 1\nnone 2\n' > "$work/$case/make.txt"
    run "$work/$case/make.txt" 0
    file=$game/Save/SaveData01.sav
    [ -f "$file" ] || { fail "the save was not made"; continue; }
    case $damage in
      truncated) truncate -s $(( $(stat -c %s "$file") / 2 )) "$file" ;;
      flipped) flip_at "$file" ;;
    esac
    printf 'error damaged-save\nseed 7\nnone 10\nload 1\nnone 30\nsave later\n' > "$work/$case/load.txt"
    run "$work/$case/load.txt" 0
    said "^error: .*\.broken"
    [ ! -e "$file" ] && [ -e "$file.broken" ] || fail "the damaged save was not moved aside"
    [ -f "$out/damaged-save.png" ] || fail "the error window's frame was not kept"
    [ -f "$out/later.png" ] || fail "play did not go on after the confirm"
  done
fi

if [ "$failures" -gt 0 ]; then echo "$failures damaged-copy checks failed"; exit 1; fi
echo "damaged copies: every check passed"

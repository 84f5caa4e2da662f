#!/usr/bin/env bash
# What the tool refuses and how it says so: each case is an exit code, a
# fragment its message must hold and the command line. Damaged files are
# made from the samples; a dump never changes them, a refused build writes
# nothing, and no run leaves a log in the current folder.
set -euo pipefail
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
mkdir samples
"$tool" samples samples

flip() {  # file, offset, xor mask
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1")
  printf "$(printf '\\%03o' $((byte ^ $3)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
cp samples/Map-scrambled.mps map.mps
flip map.mps 30 1
cp samples/DataBase-scrambled.dat db.dat
cp samples/DataBase-scrambled.project db.project
flip db.dat 40 1
: > empty.dat
cp samples/DataBase-plain.project empty.project
# A seed bit: the body unscrambles to noise that sets an unknown language.
cp samples/Game-scrambled.dat game.dat
flip game.dat 8 64
cp game.dat game.dat.before
cp samples/Save.sav save.sav
flip save.sav 40 1
head -c 100 samples/Save.sav > cut.sav
"$tool" dump save samples/Save.sav > save.txt
# A party of four, and more pictures than a save can count.
awk '/^  Party 5$/ { print "  Party 4"; next } { print }' save.txt > party.txt
sed 's/^pictures 1$/pictures 40000/' save.txt > pictures.txt

printf 'byte 0 32\nshort 0 70000\n' > short.txt
printf 'text 0 a\\xb\n' > escape.txt
printf 'width 20\nheight -1\n' > negative.txt
printf 'width 10001\nheight 1\n' > wide.txt
printf 'width 0\nheight 0\n' > zero.txt
printf 'version 0\n' > version.txt
# 14 KB of text that asked for a 112 MB file.
{ printf 'event 512000\n'; for _ in $(seq 2000); do printf '  id 1\n'; done; } > expand.txt
printf 'name %0600d\n' 0 > longname.txt
mkdir folder.txt
# Counts that differ from the items given.
printf 'width 3\nheight 2\nevent 2\n  id 1\n' > fewer.txt
printf 'width 3\nheight 2\nevent 1\n  id 1\n  id 2\n' > more.txt

failures=0
while IFS='|' read -r code fragment command; do
  [[ -z $code || $code == \#* ]] && continue
  read -r -a words <<< "$command"
  status=0
  "$tool" "${words[@]}" > run.stdout 2> run.stderr || status=$?
  if [[ $status != "$code" ]] || ! grep -qF -- "$fragment" run.stderr; then
    echo "FAILED: $command: exit $status, wanted $code and \"$fragment\" in:" >&2
    cat run.stderr >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
# Damaged files: reported under the name given, with the reader's words on one line each.
1|map.mps: the player's map reader refuses it|dump map map.mps
1|  The file map.mps may have been tampered with or damaged.|dump map map.mps
1|  The file db.dat may have been tampered with or damaged.|dump database db
1|  The file db.dat may have been tampered with or damaged.|dump database db.dat
1|  The file db.dat may have been tampered with or damaged.|dump database db.project
1|  Database file empty may be damaged or of an old version.|dump database empty
1|game.dat: the player's game reader refuses it|dump game game.dat
1|基本情報データ Game.dat が破損|dump game game.dat
1|missing.mps: cannot be opened|dump map missing.mps
1|samples: is a folder, not a file|dump map samples
1|save.sav: the player's save reader refuses it|dump save save.sav
1|  damaged: a marker, a part, the bytes after the end or the byte sum|dump save save.sav
1|  damaged: a marker, a part, the bytes after the end or the byte sum|dump save cut.sav
# Texts the readers' files could not hold, or that mean nothing: the line and the reason.
1|short.txt: line 2: a short value is a whole number from -32768 to 32767|build game short.txt out.dat
1|escape.txt: line 1: unknown escape \x|build game escape.txt out.dat
1|negative.txt: line 2: a map of 20 x -1|build map negative.txt out.mps
1|wide.txt: line 2: a map of 10001 x 1|build map wide.txt out.mps
1|zero.txt: line 2: a map of 0 x 0: the player takes sides from 1|build map zero.txt out.mps
1|version.txt: line 1: version 0: the reader knows|build database version.txt out
1|expand.txt: line 1: "event" of 512000 items|build map expand.txt out.mps
1|longname.txt: not written: the player's reader would refuse the map file|build map longname.txt out.mps
1|folder.txt: is a folder, not a file|build map folder.txt out.mps
1|fewer.txt: line 3: "event 2": 1 items given|build map fewer.txt out.mps
1|more.txt: line 3: "event 1": 2 items given|build map more.txt out.mps
1|party.txt: line|build save party.txt out.sav
1|the party is always five|build save party.txt out.sav
1|"pictures 40000": not a count from 0 to 32767|build save pictures.txt out.sav
# Nowhere to put the samples.
1|missing: no such folder|samples missing
1|samples/Game-plain.dat: is not a folder|samples samples/Game-plain.dat
2|usage:|dump picture map.mps
2|unknown kind "picture"|dump picture map.mps
2|unknown kind "maps"|build maps crlf.txt out.mps
CASES

# A dump leaves its input as it was; a refused build writes nothing.
if ! cmp -s game.dat game.dat.before || [[ ! -e map.mps || ! -e db.dat || ! -e save.sav ]] || compgen -G '*.broken*' > /dev/null ||
   compgen -G 'out*' > /dev/null; then
  echo "FAILED: a dump renamed its input or a refused build wrote a file" >&2
  failures=$((failures + 1))
fi
if "$tool" dump game game.dat 2>&1 | grep -q 'ERROR STRING'; then
  echo "FAILED: a damaged language setting silenced the messages" >&2
  failures=$((failures + 1))
fi
# CR LF line ends: no value keeps the CR.
printf 'name Village\r\nwidth 3\r\nheight 2\r\n' > crlf.txt
"$tool" build map crlf.txt crlf.mps
"$tool" dump map crlf.mps > crlf-read.txt
if grep -q $'\r' crlf-read.txt || ! grep -qx 'name Village' crlf-read.txt; then
  echo "FAILED: a CR LF text left a CR in its values" >&2
  failures=$((failures + 1))
fi
# Asked for, the usage goes to standard output and is no failure.
if ! "$tool" --help > help.stdout 2> help.stderr || ! grep -q '^usage: TvGameDataTool build' help.stdout ||
   [[ -s help.stderr ]]; then
  echo "FAILED: --help did not print the usage on standard output with exit code 0" >&2
  failures=$((failures + 1))
fi
# A database named by its .dat file is the database of that stem.
"$tool" dump database samples/DataBase-plain > stem.txt
"$tool" dump database samples/DataBase-plain.dat > dat.txt
if ! cmp -s stem.txt dat.txt; then
  echo "FAILED: a database named by its .dat file dumped otherwise than by its stem" >&2
  failures=$((failures + 1))
fi
if [[ -e Log.txt ]]; then
  echo "FAILED: the tool left Log.txt in the current folder" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))

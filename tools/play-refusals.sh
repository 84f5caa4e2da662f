#!/usr/bin/env bash
# What tools/play.sh refuses before it builds anything, and how it says so:
# a mistyped folder (not created), a folder that holds no game, and a game
# whose own Game.exe is not this player's (kept as it was).
#   play-refusals.sh <work folder>
set -uo pipefail
work=$1
play=$(cd "$(dirname "$0")" && pwd)/play.sh
rm -rf "$work"
mkdir -p "$work/not-a-game" "$work/their-game/Data"
head -c 4096 /dev/urandom > "$work/their-game/Game.exe"
cp "$work/their-game/Game.exe" "$work/their-game.before"
failures=0
expect() {  # exit code, message fragment, folder argument
  local status=0
  (cd "$work" && timeout 60 bash "$play" "$3") > "$work/out.txt" 2>&1 || status=$?
  if [ "$status" != "$1" ] || ! grep -qF -- "$2" "$work/out.txt"; then
    echo "FAILED: play.sh $3: exit $status, wanted $1 and \"$2\" in:"; cat "$work/out.txt"
    failures=$((failures + 1))
  fi
}
expect 2 "play.sh: there is no folder Typo: give the folder that holds the game's Data folder or Data.zelk" Typo
[ ! -e "$work/Typo" ] || { echo "FAILED: the mistyped folder was made"; failures=$((failures + 1)); }
expect 2 "play.sh: not-a-game holds no Data folder and no Data.zelk: it is not a game folder" not-a-game
[ ! -e "$work/not-a-game/Game.exe" ] || { echo "FAILED: Game.exe was put into a folder without a game"; failures=$((failures + 1)); }
expect 1 "their-game/Game.exe is not this player's: it is kept, and the game is not played" their-game
cmp -s "$work/their-game/Game.exe" "$work/their-game.before" ||
  { echo "FAILED: the game's own Game.exe was changed"; failures=$((failures + 1)); }
exit $((failures > 0))

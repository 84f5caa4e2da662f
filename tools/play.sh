#!/usr/bin/env bash
# Installs what is needed, builds the Windows program and plays it under Wine,
# on the current display when there is one, else on a virtual one. Without a
# folder it plays the sample game (tools/samplegame), whose data the native
# tools build first; a game folder given (with its Data folder or Data.zelk)
# gets Game.exe copied beside its data.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then bash tools/setup.sh; fi
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/tovix-ccache}
mkdir -p "$CCACHE_DIR"

if [ $# -eq 0 ]; then
  # The sample game's data are made by the native tools.
  cmake --preset native >/dev/null
  cmake --build --preset native --target samplegame
fi
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Game
if [ $# -eq 0 ]; then cmake --build --preset win64 --target samplegame; fi

game_dir=${1:-build/win64/samplegame}
mkdir -p "$game_dir"
cp build/win64/Game.exe "$game_dir/"
echo "Starting $game_dir/Game.exe under Wine..."
status=0
(cd "$game_dir" && "$OLDPWD/tools/wine-run.sh" Game.exe) || status=$?
echo "Game.exe ended with exit code $status. Its log, $game_dir/Log.txt:"
cat "$game_dir/Log.txt" 2>/dev/null || echo "(no log written)"
exit $status

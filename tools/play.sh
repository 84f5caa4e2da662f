#!/usr/bin/env bash
# Installs what is needed, builds the Windows program and plays it under Wine,
# on the current display when there is one, else on a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then bash tools/setup.sh; fi
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/tovix-ccache}
mkdir -p "$CCACHE_DIR"

cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Game

game_dir=${1:-build/play}
mkdir -p "$game_dir"
cp build/win64/Game.exe "$game_dir/"
echo "Starting $game_dir/Game.exe under Wine..."
status=0
(cd "$game_dir" && "$OLDPWD/tools/wine-run.sh" Game.exe) || status=$?
echo "Game.exe ended with exit code $status. Its log, $game_dir/Log.txt:"
cat "$game_dir/Log.txt" 2>/dev/null || echo "(no log written)"
exit $status

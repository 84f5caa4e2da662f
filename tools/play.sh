#!/usr/bin/env bash
# Installs what is needed, builds the Windows program and plays it under Wine,
# on the current display when there is one, else on a virtual one:
#
#   tools/play.sh [game folder]
#   tools/play.sh --check [game folder]
#
# Without a folder it plays the sample game (tools/samplegame) from
# build/win64/samplegame, whose data the native tools build first. A game
# folder given must exist and hold the game's Data folder or Data.zelk:
# Game.exe is copied beside it. A Game.exe already there is replaced only
# when it is one of this player's; any other is kept, and nothing is played.
#
# --check is the same run without a player, as CI makes it: the game plays
# on a virtual display of its own for TOVIX_PLAY_CHECK_SECONDS (default 6)
# seconds, two screenshots of that display taken a second apart must show a
# drawn frame (many colours; the first is taken again each second, up to a
# minute, while the screen is still black) and a later one (they differ), then the window
# is closed as a player closes it and Game.exe must end with exit code 0.
# The screenshots are kept in build/play-check/.
set -euo pipefail

usage() { echo "usage: tools/play.sh [--check] [game folder]" >&2; exit 2; }
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
[ $# -le 1 ] || usage
case ${1:-} in -*) usage ;; esac
# A folder given is taken from where the script was started.
given=${1:-}
case $given in "" | /*) ;; *) given=$PWD/$given ;; esac
cd "$(dirname "$0")/.."
game_dir=${given:-build/win64/samplegame}

# A folder given is looked at before anything is built: a mistyped name is
# not created, and no game's own Game.exe is written over.
if [ $# -eq 1 ]; then
  if [ ! -d "$game_dir" ]; then
    echo "play.sh: there is no folder ${1}: give the folder that holds the game's Data folder or Data.zelk" >&2
    exit 2
  fi
  if [ ! -d "$game_dir/Data" ] && [ ! -f "$game_dir/Data.zelk" ]; then
    echo "play.sh: ${1} holds no Data folder and no Data.zelk: it is not a game folder" >&2
    exit 2
  fi
fi

# A Game.exe of this player names itself in its version resource
# (game/startup/GameVersion.rc: InternalName TovixPlayer, in UTF-16).
is_ours() { LC_ALL=C grep -qaP 'I\x00n\x00t\x00e\x00r\x00n\x00a\x00l\x00N\x00a\x00m\x00e\x00(\x00\x00)+T\x00o\x00v\x00i\x00x\x00P\x00l\x00a\x00y\x00e\x00r\x00' "$1"; }
if [ -f "$game_dir/Game.exe" ] && ! is_ours "$game_dir/Game.exe"; then
  echo "play.sh: $game_dir/Game.exe is not this player's: it is kept, and the game is not played" \
       "(move it aside to play the game with this player)" >&2
  exit 1
fi

if [ "$(id -u)" = 0 ]; then bash tools/setup.sh; fi
. tools/build-env.sh

# The native build first: the Windows configure takes its shader tool, and
# the sample game's data are made by its data tools.
configure_preset native
cmake --build --preset native --target TvShaderGenTool
if [ $# -eq 0 ]; then cmake --build --preset native --target samplegame; fi
configure_preset win64
cmake --build --preset win64 --target Game
if [ $# -eq 0 ]; then cmake --build --preset win64 --target samplegame; fi

if [ -f "$game_dir/Game.exe" ] && ! cmp -s build/win64/Game.exe "$game_dir/Game.exe"; then
  echo "play.sh: $game_dir/Game.exe is an earlier build of this player: replaced by the new one."
fi
cp build/win64/Game.exe "$game_dir/Game.exe"

if [ "$check" = 0 ]; then
  echo "Starting $game_dir/Game.exe under Wine..."
  status=0
  (cd "$game_dir" && "$OLDPWD/tools/wine-run.sh" Game.exe) || status=$?
  echo "Game.exe ended with exit code $status. Its log, $game_dir/Log.txt:"
  cat "$game_dir/Log.txt" 2>/dev/null || echo "(no log written)"
  exit $status
fi

# The check: the same Game.exe in the same folder, on a display of its own.
. tools/virtual-display.sh
out=build/play-check
rm -rf "$out"
mkdir -p "$out"
start_virtual_display
wine_prefix=${TOVIX_WINEPREFIX:-/var/cache/tovix-wine/prefix}
# A Game.exe that never ends is ended with the run.
export TOVIX_WINE_TIMEOUT=${TOVIX_WINE_TIMEOUT:-300}
# A new or updated Wine prefix shows its own window while it is made: made
# first, so that the first window is the game's.
# On a loaded machine Wine once failed to start wineboot ("ShellExecuteEx
# failed: Internal error") just after the Wine tests had used the prefix, and
# started it a moment later: a second try before giving up.
tools/wine-run.sh wineboot > "$out/wineboot.log" 2>&1 ||
  { sleep 3; tools/wine-run.sh wineboot >> "$out/wineboot.log" 2>&1; } ||
  { echo "play.sh --check: the Wine prefix could not be made" >&2; cat "$out/wineboot.log" >&2; exit 1; }
# The game takes the first free prefix slot, which is another one while a
# Wine program of another run holds the first: its window is closed there.
(cd "$game_dir" && TOVIX_WINE_PREFIX_NOTE="$OLDPWD/$out/prefix" exec "$OLDPWD/tools/wine-run.sh" Game.exe) \
  > "$out/wine.log" 2>&1 &
game_pid=$!
finish() {
  if kill -0 "$game_pid" 2>/dev/null; then WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  wait "$game_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT
fail() { echo "play.sh --check: $*" >&2; cat "$out/wine.log" >&2; exit 1; }

# A new Wine prefix is made first, which takes minutes on a busy machine.
window=$(wait_for_window "$game_pid" 600) || fail "no window of Game.exe appeared"
wine_prefix=$(cat "$out/prefix" 2>/dev/null || echo "$wine_prefix")
sleep "${TOVIX_PLAY_CHECK_SECONDS:-6}"
kill -0 "$game_pid" 2>/dev/null || fail "Game.exe ended while playing"
# The display is the game's alone: its whole screen is grabbed (a window
# of a starting device may come and go under its id).
grab_screen() { import -silent -display "$DISPLAY" -window root "$1"; }
# On a loaded machine the first frame has come seconds after the window (a
# black screen at the first grab, the counter at 2 a second later): the
# screen is grabbed again each second until it shows a drawn frame, for up
# to TOVIX_PLAY_CHECK_DRAW_SECONDS (default 60) more.
grab_drawn_frame() {  # grab_drawn_frame FILE: sets colours; fails on a frame not drawn yet
  grab_screen "$1" || fail "the screen could not be grabbed"
  colours=$(convert "$1" -format %k info:)
  [ "$colours" -ge 16 ]
}
waited=0
until grab_drawn_frame "$out/frame-1.png"; do
  [ "$waited" -lt "${TOVIX_PLAY_CHECK_DRAW_SECONDS:-60}" ] ||
    fail "the window shows $colours colours: the game drew nothing there"
  kill -0 "$game_pid" 2>/dev/null || fail "Game.exe ended while playing"
  sleep 1
  waited=$((waited + 1))
done
sleep 1
grab_screen "$out/frame-2.png" || fail "the screen could not be grabbed"
# The sample game counts on the screen, and any game's frame loop redraws;
# two equal grabs a second apart mean the frames stopped.
changed=$(compare -metric AE "$out/frame-1.png" "$out/frame-2.png" null: 2>&1 || true)
[ "$changed" != 0 ] || fail "the window did not change in a second of play: no frames were drawn"
echo "play.sh --check: Game.exe drew its frames ($colours colours; $out/frame-1.png, $out/frame-2.png)"

# Closed as a player closes it: the window's close message. On two loaded
# cores the close once failed and the same close worked on a second try a
# few seconds later: up to three tries, and what taskkill said is shown when
# all fail. A game already gone needs no close (its exit code is checked
# below).
close_window() {
  kill -0 "$game_pid" 2>/dev/null || return 0
  WINEPREFIX=$wine_prefix WINEDEBUG=-all /usr/lib/wine/wine64 taskkill /im Game.exe >> "$out/taskkill.log" 2>&1
}
close_window || { sleep 3; close_window; } || { sleep 3; close_window; } ||
  { cat "$out/taskkill.log" >&2; fail "the window could not be closed"; }
status=0
for _ in $(seq 1 60); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 1
done
kill -0 "$game_pid" 2>/dev/null && fail "Game.exe did not end within a minute of its window's close"
wait "$game_pid" || status=$?
[ "$status" = 0 ] || fail "Game.exe ended with exit code $status, not 0"
echo "play.sh --check: Game.exe ended with exit code 0 after its window was closed"

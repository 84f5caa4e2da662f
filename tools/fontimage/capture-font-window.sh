#!/usr/bin/env bash
# Shows TvFontWindow.exe (a Japanese caption and Japanese text in the
# platform's fonts) under Wine in a real window and keeps its screenshot:
#   capture-font-window.sh <TvFontWindow.exe> <out folder>
# <out>/Game-window.png is the window with the caption Wine draws itself
# (no window manager runs on the virtual display). The private prefix is a
# copy of the shared one in which the program, run as Game.exe, is not left
# to a window manager.
set -euo pipefail
exe=$1 out=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out/stand-in/Data"
out=$(cd "$out" && pwd)
. "$here/tools/virtual-display.sh"
rm -rf "$out/prefix"
use_private_wine_prefix "$out/prefix"
if [ -f "$out/prefix/system.reg" ]; then
  # The copy's user settings: Wine draws Game.exe's frame and caption.
  printf '\n[Software\\\\Wine\\\\AppDefaults\\\\Game.exe\\\\X11 Driver] 1797092065\n"Managed"="N"\n' >>"$out/prefix/user.reg"
fi
exec bash "$here/tools/samplegame/capture-window.sh" "$exe" "$out/stand-in" "$out" 4

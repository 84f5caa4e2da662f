#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, with a private prefix (made once
# and kept) and a virtual display when none is set. Exits with the program's
# exit code. With TOVIX_WINE_TIMEOUT (seconds) a program still running after
# that long is killed and the run fails with exit code 124, saying where the
# program stood: a test program writes each test's start to the file in
# TOVIX_TEST_PROGRESS (tests/Support/TestProgress.cpp), whose last lines are
# shown.
set -uo pipefail
. "$(dirname "$0")/virtual-display.sh"
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEPREFIX=${TOVIX_WINEPREFIX:-/var/cache/tovix-wine/prefix}

# Runs side by side (ctest -j) each take a prefix of their own: programs in
# one prefix share its server, registry and drives, and two replays in one
# prefix were seen to disturb each other. A run takes the first free slot:
# the prefix itself, then <prefix>-2, <prefix>-3 ..., each made the first
# time it is taken. A slot is held by a lock on <slot>.lock that every Wine
# process of the run inherits (the server among them), so it is free again
# once the last of them has ended.
take_prefix_slot() {
  local base=$WINEPREFIX slot candidate
  mkdir -p "$(dirname "$base")"
  for slot in 1 2 3 4 5 6 7 8; do
    candidate=$base
    [ "$slot" = 1 ] || candidate=$base-$slot
    exec {slot_lock}>"$candidate.lock"
    if flock -n "$slot_lock"; then
      WINEPREFIX=$candidate
      return
    fi
    exec {slot_lock}>&-
  done
  # Every slot busy: wait for the first.
  exec {slot_lock}>"$base.lock"
  flock "$slot_lock"
}
take_prefix_slot
# A caller that must reach the program's prefix later (to close its window)
# learns which one it took.
if [ -n "${TOVIX_WINE_PREFIX_NOTE:-}" ]; then echo "$WINEPREFIX" > "$TOVIX_WINE_PREFIX_NOTE"; fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers in a test prefix, and no debugger: a crash
# would start winedbg, which waits for ever on a virtual display; without it
# the program ends at once (exit code 5).
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  "$server" -w
fi

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
fi

# Wine draws the caption of the test program's windows itself (a virtual
# display has no window manager to do it), so screenshots show the title.
caption_mark="$WINEPREFIX/.tovix-caption-drawn"
if [ ! -f "$caption_mark" ]; then
  "$wine" reg add 'HKCU\Software\Wine\AppDefaults\TovixTests.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
    touch "$caption_mark"
  # Let the set-up session end, so that the program starts its own with the display.
  "$server" -w
fi

# The replay's run on the Direct3D 9 fixed-function stages: its own copy of
# the replay driver, for which the device reports no vertex or pixel shader
# (the player takes the stage path only on such a device), so that no other
# program in the prefix loses its shaders.
stage_mark="$WINEPREFIX/.tovix-stage-replay"
if [ ! -f "$stage_mark" ]; then
  ok=1
  for model in MaxShaderModelVS MaxShaderModelPS; do
    "$wine" reg add 'HKCU\Software\Wine\AppDefaults\TvReplayFramesStage.exe\Direct3D' /v "$model" /t REG_DWORD \
      /d 0 /f >/dev/null 2>&1 || ok=0
  done
  [ "$ok" = 1 ] && touch "$stage_mark"
  "$server" -w
fi

# The test programs draw with Wine's Direct3D on the calling thread, without
# its command-stream thread. That thread and the program's spin while each
# waits for the other, and the Wine tests run two programs at a time: on two
# cores the replay on the fixed-function stages took 69 s beside the test
# program with the thread, 24 s alone, and 22 s beside it without. What the
# program asks of the device and gets back is the same either way. The game
# itself (Game.exe: the play command, the window tests) keeps Wine's
# defaults, as a player has them.
threads_mark="$WINEPREFIX/.tovix-test-draw-thread"
if [ ! -f "$threads_mark" ]; then
  ok=1
  for program in TovixTests.exe TvReplayFrames.exe TvReplayFramesStage.exe; do
    "$wine" reg add "HKCU\\Software\\Wine\\AppDefaults\\$program\\Direct3D" /v csmt /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 || ok=0
  done
  [ "$ok" = 1 ] && touch "$threads_mark"
  "$server" -w
fi

# Japanese text: every face the player asks for (the default, "ＭＳ ゴシック",
# the UI and caption faces) is replaced by or linked to the IPA Gothic font
# that fontconfig offers, so that no caption or string shows boxes.
font_mark="$WINEPREFIX/.tovix-japanese-fonts"
if [ ! -f "$font_mark" ]; then
  ok=1
  for face in "ＭＳ ゴシック" "ＭＳ Ｐゴシック" "MS Gothic" "MS PGothic" "MS UI Gothic" "Meiryo" "メイリオ" "Yu Gothic UI"; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "IPAGothic" /f >/dev/null 2>&1 || ok=0
  done
  for face in "Tahoma" "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Arial"; do
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d "ipag.ttf,IPAGothic" /f >/dev/null 2>&1 || ok=0
  done
  [ "$ok" = 1 ] && touch "$font_mark"
  "$server" -w
fi

# Kills the program after the time limit (and every process left in the
# prefix), then shows where it stood.
run_bounded() {
  local limit=$1 progress started
  shift
  progress=$(mktemp "${TMPDIR:-/tmp}/tovix-progress.XXXXXX")
  started=$SECONDS
  TOVIX_TEST_PROGRESS="Z:$progress" timeout --foreground -s KILL "$limit" "$wine" "$@"
  status=$?
  # A program killed for its time ends with 137 (the kill signal), as one
  # killed otherwise would: the time it ran tells them apart.
  if [ "$status" = 137 ] && [ $((SECONDS - started)) -ge $((limit - 1)) ]; then
    status=124
    "$server" -k 2>/dev/null
    echo "wine-run.sh: $(basename "$1") did not end within $limit s and was killed." >&2
    if [ -s "$progress" ]; then
      echo "wine-run.sh: its last steps, the last one where it stopped (seconds from its start):" >&2
      tail -n 3 "$progress" | sed 's/^/  /' >&2
    fi
  fi
  rm -f "$progress"
}

if [ -n "${TOVIX_WINE_TIMEOUT:-}" ]; then
  run_bounded "$TOVIX_WINE_TIMEOUT" "$@"
else
  "$wine" "$@"
  status=$?
fi
"$server" -w 2>/dev/null
# The display server holds the prefix's slot lock too (inherited): the slot
# is free once it has ended.
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
exit $status

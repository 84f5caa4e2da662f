#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine, with a private prefix (made once
# and kept) and a virtual display when none is set. Exits with the program's
# exit code.
set -uo pipefail
. "$(dirname "$0")/virtual-display.sh"
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEPREFIX=${TOVIX_WINEPREFIX:-/var/cache/tovix-wine/prefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers in a test prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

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

"$wine" "$@"
status=$?
"$server" -w 2>/dev/null
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
exit $status

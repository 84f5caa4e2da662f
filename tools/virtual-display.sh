# Sourced by the Wine scripts (tools/wine-run.sh, the sample game's window
# captures): helpers for a virtual display and a private Wine prefix.

# Starts Xvfb on a display number of its own, exports DISPLAY and keeps the
# server's process id in xvfb_pid.
start_virtual_display() {
  local fifo display
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r display <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display"
}

# use_private_wine_prefix <folder>: TOVIX_WINEPREFIX becomes <folder>, a copy
# of the shared prefix made once, so that ending the run's Wine server ends
# nothing else.
use_private_wine_prefix() {
  local shared=${TOVIX_WINEPREFIX:-/var/cache/tovix-wine/prefix}
  export TOVIX_WINEPREFIX=$1
  if [ ! -f "$TOVIX_WINEPREFIX/system.reg" ] && [ -f "$shared/system.reg" ]; then
    rm -rf "$TOVIX_WINEPREFIX"
    cp -a "$shared" "$TOVIX_WINEPREFIX"
  fi
}

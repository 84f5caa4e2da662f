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
  if [ ! -f "$TOVIX_WINEPREFIX/system.reg" ]; then
    rm -rf "$TOVIX_WINEPREFIX"
    copy_idle_wine_prefix "$shared" "$TOVIX_WINEPREFIX"
  fi
}

# copy_idle_wine_prefix <shared prefix> <folder>: copies one of the shared
# prefix's slots (tools/wine-run.sh) that no run holds, under its lock: a
# prefix in use has its registry and drive written by its server while the
# copy reads it. The copy is made beside <folder> and renamed, so that a
# copy cut short is never taken for a prefix. With every made slot busy
# nothing is copied, and tools/wine-run.sh makes <folder> afresh (slower,
# the same settings).
copy_idle_wine_prefix() {
  local shared=$1 to=$2 slot candidate lock
  for slot in 1 2 3 4 5 6 7 8; do
    candidate=$shared
    [ "$slot" = 1 ] || candidate=$shared-$slot
    [ -f "$candidate/system.reg" ] || continue
    exec {lock}>"$candidate.lock"
    if flock -n "$lock"; then
      rm -rf "$to.copying"
      cp -a "$candidate" "$to.copying" && mv "$to.copying" "$to"
      exec {lock}>&-
      return
    fi
    exec {lock}>&-
  done
}

# find_window: the id of the first top-level window of a useful size (a
# game's window rather than a box or a tool tip), empty when there is none.
find_window() {
  xwininfo -root -children 2>/dev/null | awk '$0 ~ /[0-9]+x[0-9]+\+/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, s, "x"); if (s[1] + 0 >= 320) { print $1; exit } } }'
}

# wait_for_window <pid> [seconds]: prints the window's id once it shows (by
# default within two minutes); fails when the process ends first or no
# window comes.
wait_for_window() {
  local pid=$1 window
  for _ in $(seq 1 "${2:-120}"); do
    window=$(find_window)
    if [ -n "$window" ]; then echo "$window"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 1
  done
  return 1
}

# grab_window <window> <png>: one read of the window's own pixels (xwd walks
# the child windows of other visuals too, and a Direct3D 9 device's come and
# go as it presents); a window going away is looked for again once.
grab_window() {
  local window=$1 png=$2
  import -silent -display "$DISPLAY" -window "$window" "$png" 2>/dev/null && return 0
  sleep 2
  window=$(find_window)
  [ -n "$window" ] && import -silent -display "$DISPLAY" -window "$window" "$png"
}

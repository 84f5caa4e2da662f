#!/usr/bin/env bash
# Makes the Motion-JPEG AVI clip of the Windows movie back end's tests in a
# folder: builds tools/aviclip with the build machine's compiler over
# Debian's libjpeg (so a cross build gets the same clip) and runs it.
# Without the library it makes nothing and says so; the tests then skip
# with that reason.
#   tools/avi-fixtures.sh <folder>
set -euo pipefail
out=${1:?usage: avi-fixtures.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/*.avi
if ! pkg-config --exists libjpeg; then
  echo "avi-fixtures: libjpeg-dev is missing, no clip made" >&2
  exit 0
fi
# shellcheck disable=SC2046
c++ -std=c++17 -O1 "$here/aviclip/TvAviClip.cpp" -o "$out/TvAviClip" $(pkg-config --cflags --libs libjpeg)
"$out/TvAviClip" "$out"
rm -f "$out/TvAviClip"

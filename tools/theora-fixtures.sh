#!/usr/bin/env bash
# Makes the Ogg Theora clips of the movie tests and fuzz seeds in a folder:
# builds tools/theoraclip with the build machine's compiler over Debian's
# libtheoraenc and libogg (so a cross build gets the same clips) and runs it.
# Without the encoder library it makes nothing and says so; the tests then
# skip with that reason.
#   tools/theora-fixtures.sh <folder>
set -euo pipefail
out=${1:?usage: theora-fixtures.sh <folder>}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
rm -f "$out"/*.ogv
if ! pkg-config --exists theoraenc ogg; then
  echo "theora-fixtures: libtheora-dev or libogg-dev is missing, no clips made" >&2
  exit 0
fi
# shellcheck disable=SC2046
c++ -std=c++17 -O1 "$here/theoraclip/TvTheoraClip.cpp" -o "$out/TvTheoraClip" $(pkg-config --cflags --libs theoraenc ogg)
"$out/TvTheoraClip" "$out"
rm -f "$out/TvTheoraClip"

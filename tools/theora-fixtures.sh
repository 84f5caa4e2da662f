#!/usr/bin/env bash
# Makes the Ogg Theora clips of the movie tests and fuzz seeds in a folder, or
# (--movie) the sample game's clip: builds tools/theoraclip with the build
# machine's compiler over Debian's libtheoraenc, libvorbisenc and libogg (so a
# cross build gets the same clips) and runs it. Without the encoder libraries
# it makes nothing and says so; the tests then skip with that reason.
#   tools/theora-fixtures.sh <folder>
#   tools/theora-fixtures.sh --movie <file>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = --movie ]; then
  target=${2:?usage: theora-fixtures.sh --movie <file>}
  work=$(dirname "$target")
else
  target=
  work=${1:?usage: theora-fixtures.sh <folder>}
  mkdir -p "$work"
  rm -f "$work"/*.ogv
fi
if ! pkg-config --exists theoraenc vorbisenc vorbis ogg; then
  echo "theora-fixtures: libtheora-dev, libvorbis-dev or libogg-dev is missing, no clips made" >&2
  exit 0
fi
tool=$(mktemp "$work/TvTheoraClip.XXXXXX")
trap 'rm -f "$tool"' EXIT
# shellcheck disable=SC2046
c++ -std=c++17 -O1 "$here/theoraclip/TvTheoraClip.cpp" -o "$tool" $(pkg-config --cflags --libs theoraenc vorbisenc vorbis ogg)
if [ -n "$target" ]; then
  "$tool" --movie "$target"
else
  "$tool" "$work"
fi

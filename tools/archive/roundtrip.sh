#!/usr/bin/env bash
# pack -> extract -> compare, for each coding of the archive format.
set -euo pipefail
tool=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
for options in "--plain" "" "--lz" "--huffman" "--lz --huffman --span 1 --key RoundTrip" "--info-plain --key k"; do
  key=$(grep -o -- '--key [A-Za-z]*' <<<"$options" || true)
  rm -rf "$work/out" "$work/Data.zelk"
  "$tool" pack "$source" "$work/Data.zelk" $options
  "$tool" list "$work/Data.zelk" $key >/dev/null
  "$tool" extract "$work/Data.zelk" "$work/out" $key
  diff -r "$source" "$work/out"
  echo "round trip ok: ${options:-scrambled}"
done

#!/usr/bin/env bash
# Game.dat from its text form, dumped back through the player's reader, built
# again and dumped again: both dumps must agree, in every stored form; and
# every sample file must be written.
set -euo pipefail
tool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
"$tool" samples "$work"
"$tool" dump game "$work/Game-plain.dat" > "$work/sample.txt"
grep -q '^text 0 Sample Game$' "$work/sample.txt"
# A data version below 10000, which a code-page file would read as 229.
sed 's/^short 15 10000$/short 15 500/' "$work/sample.txt" > "$work/edited.txt"
"$tool" build game "$work/edited.txt" "$work/edited.dat"
"$tool" dump game "$work/edited.dat" > "$work/first.txt"
grep -q '^short 15 500$' "$work/first.txt"
for options in "" "--plain" "--codepage" "--plain --codepage"; do
  # shellcheck disable=SC2086
  "$tool" build game "$work/first.txt" "$work/again.dat" $options
  "$tool" dump game "$work/again.dat" > "$work/second.txt"
  cmp "$work/first.txt" "$work/second.txt"
done

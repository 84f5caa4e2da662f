#!/usr/bin/env bash
# Runs every test: the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows x86_64 build under Wine, and a
# build of the Windows i686 program (this machine cannot run 32-bit code).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" = 0 ]; then bash tools/setup.sh; fi
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/tovix-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
mkdir -p "$CCACHE_DIR"

started=$SECONDS
stage() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }

stage "native: build"
cmake --preset native >/dev/null
cmake --build --preset native
stage "native: tests"
ctest --preset native

stage "fuzz targets: build and a short run each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_seconds=${TOVIX_FUZZ_SECONDS:-15}
for target in build/fuzz/fuzz/Fuzz*; do
  [ -x "$target" ] || continue
  corpus=${TOVIX_FUZZ_CORPUS:-/var/cache/tovix-fuzz}/$(basename "$target")
  mkdir -p "$corpus"
  echo "-- $(basename "$target") for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 -artifact_prefix=build/fuzz/ "$corpus" \
    > "build/fuzz/$(basename "$target").log" 2>&1 || { tail -40 "build/fuzz/$(basename "$target").log"; exit 1; }
  grep -E 'DONE' "build/fuzz/$(basename "$target").log" | tail -1
done

stage "win64: dependencies and build"
cmake --preset win64 >/dev/null
cmake --build --preset win64
stage "win64: tests under Wine"
ctest --preset win64

stage "win32: dependencies and build"
cmake --preset win32 >/dev/null
cmake --build --preset win32

stage "done"

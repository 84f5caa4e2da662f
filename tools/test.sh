#!/usr/bin/env bash
# Runs every test: the native build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, the
# Windows x86_64 build under Wine, and a build of the Windows i686 program
# (this machine cannot run 32-bit code).
set -euo pipefail
cd "$(dirname "$0")/.."

# A whole run writes about 8 GiB of build folders (native, fuzz, replay,
# win64, win32, the sanitizer builds: 7.7 GiB measured without win32) and
# grows the compiler cache and logs; a disk that fills up fails the run at
# some late link with an unclear message. What the build folder already
# holds is written over, so only the rest must be free.
run_needs_kib=$(( ${TOVIX_RUN_NEEDS_GIB:-10} * 1024 * 1024 ))
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
held_kib=0
if [ -d build ]; then held_kib=$(du -sk build | cut -f1); fi
echo "-- free disk space: $(( free_kib / 1024 / 1024 )) GiB (the build folder holds $(( held_kib / 1024 / 1024 )) GiB)"
if [ $(( free_kib + held_kib )) -lt "$run_needs_kib" ]; then
  echo "-- not enough free disk space for a run: it needs $(( run_needs_kib / 1024 / 1024 )) GiB, counting what" \
       "the build folder holds, and $(( free_kib / 1024 / 1024 )) GiB are free; the run stops before it builds" >&2
  exit 1
fi

if [ "$(id -u)" = 0 ]; then bash tools/setup.sh; fi
# The compiler cache and the sanitizer builds' debug flags (ci_debug_info),
# shared with tools/play.sh.
. tools/build-env.sh

started=$SECONDS
stage() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }

# The Windows dependencies of both triples build in the background from the
# start, beside the native and fuzz stages (their configure steps are serial
# and would leave cores idle on their own). The win64 and win32 configures
# call the same script, which waits for a build in progress and then finds
# the result (or, had the background build failed, builds again and shows
# why).
mkdir -p build
for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
  bash tools/build-deps-mingw.sh "$triple" > "build/deps-$triple.log" 2>&1 &
done

stage "native: build"
cmake --preset native "${ci_debug_info[@]}" >/dev/null
cmake --build --preset native

# The Windows builds run in the background at the lowest priority from here
# (they need the native build's tools): they take only the time the stages
# in front leave (configure steps, the tails of the test runs, one core
# under Wine), so those stages and their time limits are as before. win64
# comes first, as its tests wait for it; win32 builds the player only. Each
# build's output is shown when it is waited for.
background_build() {  # background_build PRESET [CONFIGURE ARGUMENTS]: configures and builds it
  renice -n 19 -p "$BASHPID" >/dev/null
  cmake --preset "$@" >/dev/null && cmake --build --preset "$1"
}
start_build() {  # start_build PRESET [CONFIGURE ARGUMENTS]: in a process group of its own
  set -m
  ( background_build "$@" ) > "build/$1-build.log" 2>&1 &
  set +m
  build_pids+=("$!")
}
wait_for_build() {  # wait_for_build PRESET: its output, and its failure
  local rc=0
  wait "${build_pids[-1]}" || rc=$?
  unset 'build_pids[-1]'
  cat "build/$1-build.log"
  if [ "$rc" -ne 0 ]; then echo "-- the $1 build failed (exit $rc)"; exit 1; fi
}
# A failed stage stops the builds still running.
build_pids=()
stop_builds() {
  local pid
  for pid in "${build_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
}
trap stop_builds EXIT
# The test program runs under Wine as shards side by side: with six cores or
# more three shards and four Wine entries at a time, with fewer two shards and
# two entries (tests/CMakeLists.txt). On two cores two shards end the Wine
# stage about 100 s sooner than one process: its last minutes no longer run
# alone beside an idle core.
if [ "$(nproc)" -ge 6 ]; then wine_shards=3 wine_jobs=4; else wine_shards=2 wine_jobs=2; fi
start_build win64 "-DTOVIX_WINE_TEST_SHARDS=$wine_shards"
stage "native: tests"
ctest --preset native -j "$(nproc)"

# Only the test program is built, and only the suites that run code on more
# than one thread are run (the preset sets the filter and halt_on_error=1).
stage "native-tsan: threaded tests"
cmake --preset native-tsan "${ci_debug_info[@]}" >/dev/null
cmake --build --preset native-tsan
ctest --preset native-tsan

# The native build has built the targets and their seeds (TOVIX_FUZZ_BRIEF:
# over its own library, guided by the player's edge counters); the fuzz
# preset builds them optimised, with every hook, for the long runs.
stage "fuzz targets: a short run each"
fuzz_dir=build/native/fuzz
fuzz_seconds=${TOVIX_FUZZ_SECONDS:-10}
export fuzz_dir fuzz_seconds
run_fuzz_target() {  # one target for fuzz_seconds on its kept corpus; its log is shown on failure
  local target=$1 name log corpus seeds
  name=$(basename "$target")
  log=$fuzz_dir/$name.log
  corpus=${TOVIX_FUZZ_CORPUS:-/var/cache/tovix-fuzz}/$name
  mkdir -p "$corpus"
  # The seeds the build made for the target are read beside the kept corpus
  # on every run (new finds go to the kept corpus only), so a corpus kept
  # from before the seeds existed still starts from them.
  seeds=$fuzz_dir/seeds/$name
  [ -d "$seeds" ] || seeds=
  if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 -artifact_prefix="$fuzz_dir/" "$corpus" $seeds \
      > "$log" 2>&1; then
    echo "-- $name: $(grep -E 'DONE' "$log" | tail -1)"
  else
    echo "-- $name failed:"; tail -40 "$log"; return 1
  fi
}
export -f run_fuzz_target
# The targets run side by side, one a core.
find "$fuzz_dir" -maxdepth 1 -name 'Fuzz*' -type f -executable -print0 | sort -z |
  xargs -0 -n 1 -P "$(nproc)" bash -c 'run_fuzz_target "$1"' _

stage "win64: dependencies and build (finishing in the background)"
wait_for_build win64
start_build win32
stage "win64: tests under Wine"
# Two entries at a time (four with six cores or more), each in a Wine
# prefix of its own (tools/wine-run.sh takes a free one): most of a replay's
# time under Wine is waiting on the Wine server, not processor time, and the
# longest entries start first (their cost is their normal time,
# cmake/WineTests.cmake).
ctest --preset win64 -j "$wine_jobs"

# The README's first command, as a newcomer runs it, through the same script:
# the sample game as Game.exe under Wine, played for a few seconds, its
# window's frames looked at, then closed as a player closes it (exit code 0).
stage "play command: tools/play.sh --check"
bash tools/play.sh --check

stage "win32: dependencies and build (finishing in the background)"
wait_for_build win32

stage "done"

# Sourced by tools/test.sh and tools/play.sh: the one build environment both
# build with, so that either finds the other's compilations in the compiler
# cache and configures a build folder as the other left it (a build folder
# configured twice with different flags would be compiled again whole).

# TOVIX_CACHE_ROOT=<folder> keeps every cache a run fills below one folder
# (compiler cache, Windows dependencies, Wine prefixes, fuzz corpora) in
# place of /var/cache/tovix-*: an empty folder gives a cold run without
# touching the machine's caches. It wins over the variables of each cache.
if [ -n "${TOVIX_CACHE_ROOT:-}" ]; then
  mkdir -p "$TOVIX_CACHE_ROOT"
  TOVIX_CACHE_ROOT=$(cd "$TOVIX_CACHE_ROOT" && pwd)
  export CCACHE_DIR=$TOVIX_CACHE_ROOT/ccache
  export TOVIX_DEPS_CACHE=$TOVIX_CACHE_ROOT/deps
  export TOVIX_WINEPREFIX=$TOVIX_CACHE_ROOT/wine/prefix
  export TOVIX_FUZZ_CORPUS=$TOVIX_CACHE_ROOT/fuzz
fi
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/tovix-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Compilations are found again from any checkout: paths below the clone are
# taken relative to it, and the build folder is not part of the key.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
# On a miss ccache would run the preprocessor once more to look for the
# result under the preprocessed text; it takes the list of headers from the
# compiler's own dependency file instead (every build here writes one), which
# cuts about half of what it adds to a cold compilation. Hits are looked up
# by the source and its headers, as before.
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
mkdir -p "$CCACHE_DIR"

# The sanitizer builds (native, native-tsan) need only line tables for their
# reports (file, line and function of every frame): -g1 rather than the
# presets' full -g. Debug information of the template-heavy files (the test
# units, the interpreter) is a tenth to a quarter of their compile time. The
# flags stay in the build folder's CMake cache: a developer who wants full
# debug information there gives -DCMAKE_C_FLAGS_DEBUG=-g -DCMAKE_CXX_FLAGS_DEBUG=-g
# (or uses a build folder of their own).
ci_debug_info=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# configure_preset PRESET: configures a build folder the way both scripts do.
configure_preset() {
  case $1 in
    native | native-tsan) cmake --preset "$1" "${ci_debug_info[@]}" >/dev/null ;;
    *) cmake --preset "$1" >/dev/null ;;
  esac
}

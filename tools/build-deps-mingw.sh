#!/usr/bin/env bash
# Cross-builds static libraries of the third-party dependencies for one
# mingw-w64 triple, from Debian's source packages, into a cache directory
# outside the clone.
#
#   tools/build-deps-mingw.sh x86_64-w64-mingw32
#   tools/build-deps-mingw.sh i686-w64-mingw32
#
# The last line printed on stdout is the install prefix:
#   ${TOVIX_DEPS_CACHE:-/var/cache/tovix-deps}/<triple>-<hash>
# where <hash> is 12 hex digits of the sha256 of `sha256sum` over this script
# and the build descriptions in tools/deps/ (cmake/Dependencies.cmake forms
# the same hash), so a changed description builds again.
# Everything else goes to stderr and to per-library logs in
#   ${TOVIX_DEPS_CACHE}/logs/<triple>-<hash>/<library>.log
#
# The prefix holds include/, lib/*.a, lib/pkgconfig/, lib/cmake/, plus
#   toolchain.cmake  a CMake toolchain file for the triple whose find root is
#                    the prefix (find_package(ZLIB/PNG/JPEG/TIFF/GTest) work)
#   deps.cmake       plain variables with the libraries in link order
# A prefix is only used once <prefix>/.complete exists; a build goes to
# <prefix>.tmp first and is renamed when everything succeeded.
#
# Needs what tools/setup.sh installs (mingw-w64 posix compilers, cmake, ninja,
# make, dpkg-dev, googletest in /usr/src, deb-src entries).
set -euo pipefail

me=build-deps-mingw
say() { echo "$me: $*" >&2; }
die() { say "error: $*"; exit 1; }

[ $# -eq 1 ] || { echo "usage: $0 x86_64-w64-mingw32|i686-w64-mingw32" >&2; exit 2; }
TRIPLE=$1
case "$TRIPLE" in
  x86_64-w64-mingw32) CPU=x86_64 ;;
  i686-w64-mingw32)   CPU=x86 ;;
  *) die "unsupported triple '$TRIPLE' (x86_64-w64-mingw32 or i686-w64-mingw32)" ;;
esac

SELF=$(readlink -f "${BASH_SOURCE[0]}")
ROOT=$(dirname "$(dirname "$SELF")")
DESCRIPTIONS=$ROOT/tools/deps
# (In the C locale, so that the files come in the order CMake sorts them.)
HASH=$(cd "$ROOT" && LC_ALL=C && sha256sum tools/build-deps-mingw.sh tools/deps/* | sha256sum | cut -c1-12)
CACHE=${TOVIX_DEPS_CACHE:-/var/cache/tovix-deps}
PREFIX=$CACHE/$TRIPLE-$HASH
STAGE=$PREFIX.tmp
SRCCACHE=$CACHE/src
LOGDIR=$CACHE/logs/$TRIPLE-$HASH

if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi

mkdir -p "$CACHE" "$SRCCACHE"
# One build per prefix at a time; a second caller waits, then sees the result.
exec 9>"$PREFIX.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then echo "$PREFIX"; exit 0; fi

# ---------------------------------------------------------------- toolchain
CC_BIN=$TRIPLE-gcc-posix
CXX_BIN=$TRIPLE-g++-posix
for tool in "$CC_BIN" "$CXX_BIN" "$TRIPLE-ar" "$TRIPLE-ranlib" "$TRIPLE-windres" \
            cmake make apt-get flock; do
  command -v "$tool" >/dev/null || die "'$tool' not found: run tools/setup.sh first"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || die "/usr/src/googletest missing: run tools/setup.sh first"

JOBS=$(nproc)
BUILD=$(gcc -dumpmachine 2>/dev/null || echo x86_64-linux-gnu)
GENERATOR="Unix Makefiles"
if command -v ninja >/dev/null; then GENERATOR=Ninja; fi
OPT="-O2"

# ---------------------------------------------------------------- work dirs
rm -rf "$STAGE" "$LOGDIR"
if [ -d "$PREFIX" ]; then rm -rf "$PREFIX"; fi   # left by an interrupted rename
mkdir -p "$STAGE/include" "$STAGE/lib/pkgconfig" "$LOGDIR"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tovix-deps-$TRIPLE.XXXXXX")
cd "$WORK"   # nothing a build writes relative to the current dir lands elsewhere
CHAIN_PIDS=()
cleanup() {
  local pid
  for pid in "${CHAIN_PIDS[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
  if [ ! -f "$PREFIX/.complete" ]; then rm -rf "$STAGE"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The toolchain file finds things relative to its own directory, so the same
# file works in the staging dir and in the final prefix.
cat > "$STAGE/toolchain.cmake" <<EOF
# CMake toolchain for $TRIPLE using the libraries next to this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $CPU)
set(CMAKE_C_COMPILER $CC_BIN)
set(CMAKE_CXX_COMPILER $CXX_BIN)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH "\${CMAKE_CURRENT_LIST_DIR}" /usr/$TRIPLE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# ---------------------------------------------------------------- sources
PACKAGES="zlib libpng1.6 libjpeg-turbo tiff libogg libvorbis libtheora opus opusfile bullet"

orig_of() {  # newest downloaded upstream tarball of a source package
  local f best=
  for f in "$SRCCACHE/$1"_*.orig.tar.*; do
    case "$f" in *.asc|*"*"*) continue ;; esac
    best="$best$f"$'\n'
  done
  printf '%s' "$best" | sed '/^$/d' | sort -V | tail -n 1
}

fetch_sources() {
  local pkg v missing=
  for pkg in $PACKAGES; do [ -n "$(orig_of "$pkg")" ] || missing="$missing $pkg"; done
  [ -n "$missing" ] || return 0
  say "downloading sources:$missing"
  # Some archives (e.g. the security one) may not serve a version apt lists:
  # fall back to every version apt knows, newest first.
  (cd "$SRCCACHE" && apt-get source --download-only $missing) || true
  for pkg in $missing; do
    [ -z "$(orig_of "$pkg")" ] || continue
    for v in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u -V -r); do
      (cd "$SRCCACHE" && apt-get source --download-only "$pkg=$v") || true
      [ -z "$(orig_of "$pkg")" ] || break
    done
    [ -n "$(orig_of "$pkg")" ] || {
      echo "no source for $pkg: is deb-src enabled and 'apt-get update' done? (tools/setup.sh)"
      return 1; }
  done
}

(
  flock 8
  fetch_sources
) 8>"$SRCCACHE/.lock" >"$LOGDIR/download.log" 2>&1 || {
  say "downloading the source packages failed; last lines of $LOGDIR/download.log:"
  tail -n 20 "$LOGDIR/download.log" >&2
  exit 1
}

unpack() {  # unpack PKG: extracts the orig tarball, prints the source dir
  local pkg=$1 dir=$WORK/src/$1 tarball
  tarball=$(orig_of "$pkg")
  rm -rf "$dir"; mkdir -p "$dir"
  tar -xf "$tarball" -C "$dir"
  # shellcheck disable=SC2012
  echo "$dir/$(ls "$dir" | head -n 1)"
}

# ---------------------------------------------------------------- helpers
# No ccache here: every build runs in a fresh temporary folder and the staging
# prefix is named after this script's hash, so the compilations never meet
# again (a finished prefix is the cache); on a miss ccache only adds its own
# preprocessing, about a fifth of the compile time.
# dash runs configure scripts (zlib's own) about a third faster than bash.
CONFIG_SH=/bin/sh
if [ -x /bin/dash ]; then CONFIG_SH=/bin/dash; fi

cmake_build() {  # cmake_build SRCDIR [cmake args...]
  local src=$1 bin=$1/_build; shift
  mkdir -p "$bin"; cd "$bin"
  cmake -S "$src" -B "$bin" -G "$GENERATOR" \
    -DCMAKE_TOOLCHAIN_FILE="$STAGE/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$OPT -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$OPT -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$STAGE" -DCMAKE_PREFIX_PATH="$STAGE" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$bin" -j "$JOBS"
  cmake --install "$bin"
}

# ---------------------------------------------------------------- libraries
build_zlib() {
  local src; src=$(unpack zlib)
  cd "$src"
  # zlib's own configure (not autoconf): CHOST selects the mingw rules.
  CHOST="$TRIPLE" CC="$CC_BIN" AR="$TRIPLE-ar" RANLIB="$TRIPLE-ranlib" \
    CFLAGS="$OPT" "$CONFIG_SH" ./configure --static --prefix="$STAGE"
  make -j"$JOBS" libz.a
  make install          # installs libz.a, zlib.h, zconf.h, zlib.pc only
}

build_jpeg() {
  local src; src=$(unpack libjpeg-turbo)
  cmake_build "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
}

build_png() {
  local src; src=$(unpack libpng1.6)
  cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF \
    -DZLIB_LIBRARY="$STAGE/lib/libz.a" -DZLIB_INCLUDE_DIR="$STAGE/include"
}

# tiff's own CMake description builds it, with the answers of its configure
# checks given beforehand (tools/deps/tiff-checks.cmake): compiling and linking
# a test program for each of them made its configure ten times as costly.
build_tiff() {
  local src; src=$(unpack tiff)
  cmake_build "$src" -DDEPS_CPU="$CPU" -C "$DESCRIPTIONS/tiff-checks.cmake" \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Dtiff-opengl=OFF -Dcxx=OFF -Dsphinx=OFF \
    -Dzlib=ON -Djpeg=ON -Dpixarlog=ON -Djpeg12=OFF \
    -Dwebp=OFF -Dzstd=OFF -Dlzma=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF \
    -DZLIB_LIBRARY="$STAGE/lib/libz.a" -DZLIB_INCLUDE_DIR="$STAGE/include" \
    -DJPEG_LIBRARY="$STAGE/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$STAGE/include"
}

# The Ogg container and the Vorbis, Theora and Opus decoders: one CMake
# project of ours (tools/deps/) over the unpacked source packages, with the
# answers their configure scripts find on these targets written down (the
# five configure runs cost far more processor time than the compiling).
build_codecs() {
  local bin=$WORK/codecs
  cmake -S "$DESCRIPTIONS" -B "$bin" -G "$GENERATOR" \
    -DCMAKE_TOOLCHAIN_FILE="$STAGE/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS= \
    -DCMAKE_INSTALL_PREFIX="$STAGE" \
    -DOGG_SOURCE="$(unpack libogg)" -DVORBIS_SOURCE="$(unpack libvorbis)" \
    -DTHEORA_SOURCE="$(unpack libtheora)" -DOPUS_SOURCE="$(unpack opus)" \
    -DOPUSFILE_SOURCE="$(unpack opusfile)"
  cmake --build "$bin" -j "$JOBS"
  cmake --install "$bin"
}

# Bullet and googletest are pure compile work that nothing else waits for:
# at a lower priority they leave the cores to the configure steps on the
# longer dependency chains first.
lower_priority() { renice -n 10 -p "$BASHPID" >/dev/null 2>&1 || true; }

# Of Bullet's rigid-body libraries only the world, its shapes and its
# constraints are compiled. The Featherstone multi-bodies, the MLCP solvers,
# the vehicle, the character controller, Gimpact and the multi-threaded
# variants with their task scheduler (a quarter of the files) are linked by
# nothing of ours: neither the player nor the test program pulls one of their
# objects, and no object kept refers to them. Their headers are still
# installed (the common header includes the vehicle's); a program that comes
# to use one of them fails to link with its name, and its sources come back
# here.
BULLET_UNUSED_SOURCES='(Featherstone|MLCPSolvers|Vehicle|Character|Gimpact|TaskScheduler)/[A-Za-z0-9_]+\.cpp|[A-Za-z0-9_/]+(Mt|btBatchedConstraints)\.cpp'
BULLET_UNUSED_COUNT=38
drop_bullet_sources() {  # drop_bullet_sources SRCDIR: edits the three libraries' lists
  local dir=$1 lists before after
  lists=("$dir/BulletDynamics/CMakeLists.txt" "$dir/BulletCollision/CMakeLists.txt" "$dir/LinearMath/CMakeLists.txt")
  before=$(cat "${lists[@]}" | wc -l)
  sed -i -E "\\#^[[:space:]]*($BULLET_UNUSED_SOURCES)[[:space:]]*\$#d" "${lists[@]}"
  after=$(cat "${lists[@]}" | wc -l)
  # A source package with another file list must be looked at again.
  [ $((before - after)) -eq "$BULLET_UNUSED_COUNT" ] ||
    die "bullet: $((before - after)) unused sources found in the library lists, expected $BULLET_UNUSED_COUNT"
}

build_bullet() {
  lower_priority
  local src; src=$(unpack bullet)
  # Only the rigid-body libraries the model physics links: soft bodies,
  # inverse dynamics and Bullet 3's common code would be a fifth of the
  # compile work for nothing.
  sed -i 's/^SUBDIRS( *BulletInverseDynamics BulletSoftBody BulletCollision BulletDynamics LinearMath Bullet3Common)/SUBDIRS(BulletCollision BulletDynamics LinearMath)/' \
    "$src/src/CMakeLists.txt"
  grep -q '^SUBDIRS(BulletCollision BulletDynamics LinearMath)' "$src/src/CMakeLists.txt" ||
    die "bullet: the library list in src/CMakeLists.txt was not found"
  drop_bullet_sources "$src/src"
  cmake_build "$src" -DINSTALL_LIBS=ON -DBUILD_BULLET3=OFF \
    -DBUILD_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DINSTALL_CMAKE_FILES=ON
}

build_gtest() {
  lower_priority
  # Debian ships the sources; on MinGW gtest uses Windows threading primitives.
  # No gmock: the tests use none of it.
  mkdir -p "$WORK/src/googletest"
  cp -a /usr/src/googletest/. "$WORK/src/googletest/"
  cmake_build "$WORK/src/googletest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -Dgtest_build_tests=OFF -Dgtest_build_samples=OFF -Dgmock_build_tests=OFF
}

# run_lib NAME: runs build_NAME with its output in the library's log.
# (Not called behind || or if, so that errexit stays in force inside.)
run_lib() {
  local name=$1 log=$LOGDIR/$1.log rc TIMEFORMAT="%0R s (cpu %0U s user, %0S s sys)"
  say "[$TRIPLE] $name: building (log: $log)"
  set +e
  { time { ( set -euo pipefail; "build_$name" ) >"$log" 2>&1; }; } 2>"$WORK/time.$name"
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    say "[$TRIPLE] $name FAILED (exit $rc); last lines of $log:"
    tail -n 40 "$log" >&2
    return 1
  fi
  say "[$TRIPLE] $name: done in $(cat "$WORK/time.$name")"
}

# Each library starts as soon as the ones it needs are installed, so the
# (serial) configure steps of independent libraries overlap.
declare -A NEEDS=(
  [zlib]="" [jpeg]="" [png]="zlib" [tiff]="zlib jpeg"
  [codecs]="" [bullet]="" [gtest]=""
)
ORDER="bullet gtest codecs zlib jpeg png tiff"
# The i686 build makes the player only: no test framework there.
if [ "$CPU" = x86 ]; then ORDER=${ORDER/ gtest/}; unset 'NEEDS[gtest]'; fi
declare -A STATE=()   # name -> running | built | failed | stopped
declare -A JOB_OF=()  # pid -> name

ready() {
  local dep
  for dep in ${NEEDS[$1]}; do [ "${STATE[$dep]:-}" = built ] || return 1; done
}

TOTAL_START=$SECONDS
failed=
while :; do
  if [ -z "$failed" ]; then
    for name in $ORDER; do
      [ -z "${STATE[$name]:-}" ] && ready "$name" || continue
      set -m   # own process group, so cleanup can stop a whole build
      run_lib "$name" &
      set +m
      JOB_OF[$!]=$name; CHAIN_PIDS+=("$!"); STATE[$name]=running
    done
  fi
  [ ${#JOB_OF[@]} -gt 0 ] || break
  pid=
  if wait -n -p pid "${!JOB_OF[@]}"; then rc=0; else rc=$?; fi
  [ -n "$pid" ] || continue
  name=${JOB_OF[$pid]}; unset "JOB_OF[$pid]"
  if [ "$rc" -eq 0 ]; then
    STATE[$name]=built
  elif [ -n "$failed" ]; then
    STATE[$name]=stopped
  else
    STATE[$name]=failed; failed=" $name"
    # Fail fast: stop the builds still running (their logs stay).
    for pid in "${!JOB_OF[@]}"; do
      say "[$TRIPLE] ${JOB_OF[$pid]}: stopped"
      kill -TERM -- "-$pid" 2>/dev/null || true
    done
  fi
done
CHAIN_PIDS=()
[ -z "$failed" ] || die "building$failed for $TRIPLE failed (logs in $LOGDIR)"
for name in $ORDER; do
  [ "${STATE[$name]:-}" = built ] || die "$name was not built (logs in $LOGDIR)"
done

# ---------------------------------------------------------------- finish
# Link order: a library comes before the ones it uses.
MEDIA_LIBS="tiff jpeg png opusfile opus vorbisfile vorbis theoradec ogg z"
BULLET_LIBS="BulletDynamics BulletCollision LinearMath"
GTEST_LIBS="gtest_main gtest"
if [ "$CPU" = x86 ]; then GTEST_LIBS=; fi
for lib in $MEDIA_LIBS $BULLET_LIBS $GTEST_LIBS; do
  [ -f "$STAGE/lib/lib$lib.a" ] || die "lib$lib.a was not installed"
done

# Nothing may need libssp (fortify / stack protector) at link time.
if "$TRIPLE-nm" -u "$STAGE"/lib/*.a 2>/dev/null | grep -E '__stack_chk_(fail|guard)|__[a-z]+_chk$' >&2; then
  die "a library references libssp symbols (fortify or stack protector)"
fi

# Link check of every library, in link order, as a static Windows program.
cat > "$WORK/linkcheck.cpp" <<'EOF'
#include <zlib.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>
#include <theora/theoradec.h>
#include <opusfile.h>
#include <btBulletDynamicsCommon.h>
#ifdef WITH_GTEST
#include <gtest/gtest.h>
TEST(LinkCheck, Versions) { EXPECT_NE(zlibVersion(), nullptr); }
#endif
int main() {
  jpeg_decompress_struct cinfo; jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr); jpeg_create_decompress(&cinfo); jpeg_destroy_decompress(&cinfo);
  OggVorbis_File vf; ov_clear(&vf);
  // The physics the model code and its tests use (Bullet is built in part).
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  btBoxShape box(btVector3(1, 1, 1));
  btDefaultMotionState motionA, motionB;
  btRigidBody bodyA(1, &motionA, &box), bodyB(1, &motionB, &box);
  world.addRigidBody(&bodyA);
  world.addRigidBody(&bodyB);
  btPoint2PointConstraint joint(bodyA, bodyB, btVector3(0, 1, 0), btVector3(0, -1, 0));
  world.addConstraint(&joint);
  world.stepSimulation(1.0f / 60.0f);
  world.removeConstraint(&joint);
  world.removeRigidBody(&bodyB);
  world.removeRigidBody(&bodyA);
  return png_access_version_number() > 0 && TIFFGetVersion() && th_version_string()
      && opus_get_version_string() && ogg_sync_init(nullptr) && op_test(nullptr, nullptr, 0) ? 0 : 1;
}
EOF
libs=()
for lib in $MEDIA_LIBS $BULLET_LIBS $GTEST_LIBS; do libs+=("-l$lib"); done
if [ -n "$GTEST_LIBS" ]; then libs+=(-DWITH_GTEST); fi
if ! "$CXX_BIN" -static -O0 -I"$STAGE/include" -I"$STAGE/include/opus" -I"$STAGE/include/bullet" \
       "$WORK/linkcheck.cpp" -o "$WORK/linkcheck.exe" -L"$STAGE/lib" "${libs[@]}" \
       >"$LOGDIR/linkcheck.log" 2>&1; then
  say "linking a test program against all libraries failed; last lines of $LOGDIR/linkcheck.log:"
  tail -n 30 "$LOGDIR/linkcheck.log" >&2
  exit 1
fi

# Keep headers, libraries and their metadata only.
rm -rf "${STAGE:?}/bin" "${STAGE:?}/share"
find "$STAGE/lib" -name '*.la' -delete

list_paths() { local l out=; for l in "$@"; do out="$out \"\${TOVIX_DEPS_PREFIX}/lib/lib$l.a\""; done; echo "${out# }"; }
cat > "$STAGE/deps.cmake" <<EOF
# Static third-party libraries for $TRIPLE, built by tools/build-deps-mingw.sh.
# Each list is in link order (a library before the ones it uses).
set(TOVIX_DEPS_PREFIX "\${CMAKE_CURRENT_LIST_DIR}")
set(TOVIX_DEPS_TRIPLE "$TRIPLE")
# include/opus and include/bullet are where opusfile.h / opus.h and Bullet's
# headers expect to be found (as their pkg-config files say).
set(TOVIX_DEPS_INCLUDE_DIRS "\${TOVIX_DEPS_PREFIX}/include" "\${TOVIX_DEPS_PREFIX}/include/opus"
    "\${TOVIX_DEPS_PREFIX}/include/bullet")
set(TOVIX_DEPS_TIFF_LIBRARIES $(list_paths tiff jpeg z))
set(TOVIX_DEPS_JPEG_LIBRARIES $(list_paths jpeg))
set(TOVIX_DEPS_PNG_LIBRARIES $(list_paths png z))
set(TOVIX_DEPS_ZLIB_LIBRARIES $(list_paths z))
set(TOVIX_DEPS_OPUSFILE_LIBRARIES $(list_paths opusfile opus ogg))
set(TOVIX_DEPS_VORBIS_LIBRARIES $(list_paths vorbisfile vorbis ogg))
set(TOVIX_DEPS_THEORA_LIBRARIES $(list_paths theoradec ogg))
set(TOVIX_DEPS_OGG_LIBRARIES $(list_paths ogg))
set(TOVIX_DEPS_MEDIA_LIBRARIES $(list_paths $MEDIA_LIBS))
set(TOVIX_DEPS_BULLET_LIBRARIES $(list_paths $BULLET_LIBS))
set(TOVIX_DEPS_GTEST_LIBRARIES $(list_paths $GTEST_LIBS))
EOF

# Installed metadata (.pc, CMake config files) names the staging dir: point
# it at the final prefix.
grep -rlIF --null "$STAGE" "$STAGE" | xargs -0 -r sed -i "s|$(printf '%s' "$STAGE" | sed 's/[][\.*^$|]/\\&/g')|$PREFIX|g"

mv "$STAGE" "$PREFIX"
touch "$PREFIX/.complete"
say "[$TRIPLE] all dependencies built in $((SECONDS - TOTAL_START)) s"
echo "$PREFIX"

#!/usr/bin/env bash
# Installs every package the build, the tests and the player need on Debian 12.
# Safe to run again: apt-get skips what is already there.
# What Wine's Media Foundation and DirectShow decode depends on the GStreamer
# plug-ins installed: the whole set (base, good, ugly and libav) is installed
# so that every machine tests the same decoders.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then echo "setup.sh: run as root" >&2; exit 1; fi

stamp=/var/cache/tovix-setup.stamp
want=$(sha256sum "$0" | cut -c1-16)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then exit 0; fi

# Source packages are needed to cross-build the dependencies for Windows.
# The installer's machine lists Debian's source entries already; Debian's
# images list the archives in debian.sources without them, and a system
# made by debootstrap in sources.list without them.
src=/etc/apt/sources.list.d/debian.sources
if [ -f "$src" ] && ! grep -q 'deb-src' "$src"; then
  sed -i 's/^Types: deb$/Types: deb deb-src/' "$src"
fi
# One-line lists: each Debian 12 archive listed (bookworm and its updates
# and security suites; no other project's, whose server may hold no
# sources) gets its source entry, when no source entry is listed at all.
lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
if ! grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  grep -hsE '^[[:space:]]*deb[[:space:]].*[[:space:]]bookworm(-updates|-security)?([[:space:]]|$)' "${lists[@]}" |
    sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' > /etc/apt/sources.list.d/tovix-deb-src.list || true
fi
export DEBIAN_FRONTEND=noninteractive
# Every package is named: recommendations are not installed, so what a
# package only recommends is listed itself (clang's sanitizer and fuzzer
# runtimes, libclang-rt-14-dev; OpenSSL's headers, which the native HTTP
# client includes, libssl-dev; xwininfo, which finds the game's window,
# x11-utils).
apt-get update -q
apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config dpkg-dev clang libclang-rt-14-dev lld \
  autoconf automake libtool xz-utils \
  libgtest-dev libgmock-dev googletest libbenchmark-dev libpixman-1-dev liblua5.4-dev libspng-dev libstb-dev libyuv-dev \
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libogg-dev libvorbis-dev \
  libtheora-dev libopus-dev libopusfile-dev libbullet-dev libcurl4-openssl-dev libssl-dev \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
  wine64 xvfb xauth python3 x11-apps x11-utils imagemagick \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav \
  sox vorbis-tools opus-tools lame mpg123 libmpg123-dev pulseaudio pulseaudio-utils \
  libsdl2-dev libsdl2-mixer-dev \
  libfreetype-dev libfontconfig-dev fontconfig fonts-ipafont-gothic fonts-dejavu-core libsdl2-ttf-dev \
  vkd3d-compiler
echo "$want" > "$stamp"

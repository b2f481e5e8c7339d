#!/usr/bin/env bash
# Cross-builds the show's libraries for 64-bit Windows (MinGW-w64, posix threads) from Debian 12's
# own source packages into a cache outside the work tree. The LGPL libraries (mpg123, libswscale and
# libavutil) are DLLs in <prefix>/bin, shipped beside the programs so that users can replace them;
# the permissively licensed ones (SDL2, libpng, zlib, kissfft) are static. The licence texts of
# all of them, and of the MinGW-w64 and GCC runtimes linked into every program, go to
# <prefix>/share/licences/. The cache:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zuv-windows-deps/<key>/prefix
# The key names the library versions, the Debian revisions and the cross compiler, so a second run
# with nothing changed only checks a stamp. The last line of stdout is the prefix.
#
#   scripts/windows-deps.sh            build what is missing, print the prefix
#   scripts/windows-deps.sh --rebuild  build again even when the stamp is there
#
# Uses sudo for apt-get when not run as root; adds a deb-src entry for bookworm when apt has none.
set -euo pipefail

REBUILD=0
case "${1:-}" in
  --rebuild) REBUILD=1 ;;
  "") ;;
  *) echo "usage: $0 [--rebuild]" >&2; exit 2 ;;
esac

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TOOLCHAIN_FILE="$(cd "$HERE/../cmake" && pwd)/mingw-w64-x86_64.cmake"
TRIPLET=x86_64-w64-mingw32
CC_X="$TRIPLET-gcc-posix"
CXX_X="$TRIPLET-g++-posix"
# Bumped whenever the way a library is configured changes, so old caches are not reused.
RECIPE=4
JOBS=2

# Source package, upstream version Debian 12 ships (the Debian revision is taken from apt), and
# the short name the cache folder uses.
SOURCES=(
  "libsdl2 2.26.5 sdl2"
  "libpng1.6 1.6.39 png"
  "mpg123 1.31.2 mpg123"
  "kissfft 131.1.0 kissfft"
  "ffmpeg 5.1 ffmpeg"
)

log() { echo "windows-deps: $*" >&2; }
die() { echo "windows-deps: error: $*" >&2; exit 1; }

# shellcheck source=scripts/debian-sources.sh
. "$HERE/debian-sources.sh"

# --- host packages -------------------------------------------------------------------------------
install_host_packages g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 \
  cmake make pkg-config dpkg-dev xz-utils bzip2 patch
command -v "$CXX_X" >/dev/null || die "$CXX_X not found after installing g++-mingw-w64-x86-64-posix"
ensure_source_entries
collect_candidates
TOOLCHAIN_VERSION="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
ZLIB_VERSION="$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
key_text+=" gcc=$TOOLCHAIN_VERSION zlib=$ZLIB_VERSION"
KEY="${label}_gcc${TOOLCHAIN_VERSION%%-*}-posix_$(echo "$key_text" | sha256sum | cut -c1-12)"

open_cache "${XDG_CACHE_HOME:-$HOME/.cache}/zuv-windows-deps" "$KEY"

# Only the prefix (and the MinGW sysroot through the toolchain file) is seen by pkg-config.
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
export PKG_CONFIG_SYSROOT_DIR=""
unset PKG_CONFIG_PATH

# zlib comes from libz-mingw-w64-dev (the MinGW sysroot). Its zlib.pc goes into the prefix, the
# only folder pkg-config reads, because libpng.pc asks for it.
ZLIB_ROOT=/usr/$TRIPLET
[ -f "$ZLIB_ROOT/lib/libz.a" ] && [ -f "$ZLIB_ROOT/include/zlib.h" ] \
  || die "libz-mingw-w64-dev did not install $ZLIB_ROOT/lib/libz.a"
if [ ! -f "$ZLIB_ROOT/lib/pkgconfig/zlib.pc" ]; then
  cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$ZLIB_ROOT
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library (libz-mingw-w64-dev)
Version: ${ZLIB_VERSION%%+*}
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
else
  cp "$ZLIB_ROOT/lib/pkgconfig/zlib.pc" "$PREFIX/lib/pkgconfig/"
fi


CMAKE_CROSS=(
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE"
  -DZUV_WINDOWS_PREFIX="$PREFIX"
  -DCMAKE_INSTALL_PREFIX="$PREFIX"
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_INSTALL_INCLUDEDIR=include
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
)

build_sdl2() {
  local src; src="$(fetch libsdl2)"
  cmake -S "$src" -B "$WORK/build-sdl2" "${CMAKE_CROSS[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF >&2
  cmake --build "$WORK/build-sdl2" -j"$JOBS" >&2
  cmake --install "$WORK/build-sdl2" >&2
}

build_png() {
  local src; src="$(fetch libpng1.6)"
  cmake -S "$src" -B "$WORK/build-png" "${CMAKE_CROSS[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$ZLIB_ROOT/include" -DZLIB_LIBRARY="$ZLIB_ROOT/lib/libz.a" >&2
  cmake --build "$WORK/build-png" -j"$JOBS" >&2
  cmake --install "$WORK/build-png" >&2
}

build_kissfft() {
  local src; src="$(fetch kissfft)"
  cmake -S "$src" -B "$WORK/build-kissfft" "${CMAKE_CROSS[@]}" \
    -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
    -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON >&2
  cmake --build "$WORK/build-kissfft" -j"$JOBS" >&2
  cmake --install "$WORK/build-kissfft" >&2
}

build_mpg123() {
  local src; src="$(fetch mpg123)"
  local b="$WORK/build-mpg123"
  mkdir -p "$b"
  # A DLL with libgcc inside: nothing but Windows' own DLLs beside it.
  (cd "$b" && "$src/configure" --host="$TRIPLET" --prefix="$PREFIX" CC="$CC_X" \
     LDFLAGS="-static-libgcc" \
     --enable-shared --disable-static --enable-modules=no --with-audio=win32 >&2)
  # Only the library: 1.31 has no switch to leave out the player, out123 and syn123.
  make -C "$b" -j"$JOBS" src/libmpg123/libmpg123.la >&2
  make -C "$b" lib_LTLIBRARIES=src/libmpg123/libmpg123.la \
    nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc \
    install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
    install-pkgconfigDATA >&2
  rm -f "$PREFIX/lib/libmpg123.la"
}

build_ffmpeg() {
  local src; src="$(fetch ffmpeg)"
  mkdir -p "$WORK/build-ffmpeg"
  # libswscale and libavutil alone; no autodetected system libraries, Windows threads, no
  # assembler. -static: the posix-threads compiler's runtime (libgcc, winpthread) goes inside the
  # DLLs.
  (cd "$WORK/build-ffmpeg" && "$src/configure" --prefix="$PREFIX" \
     --enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix="$TRIPLET-" \
     --cc="$CC_X" --cxx="$CXX_X" --pkg-config=pkg-config --pkg-config-flags=--static \
     --enable-shared --disable-static --extra-ldflags=-static \
     --disable-autodetect --enable-w32threads \
     --disable-everything --disable-programs --disable-doc --disable-debug --disable-network \
     --disable-avcodec --disable-avformat --disable-avdevice --disable-avfilter \
     --disable-swresample --disable-postproc --enable-swscale --disable-x86asm >&2)
  make -C "$WORK/build-ffmpeg" -j"$JOBS" >&2
  make -C "$WORK/build-ffmpeg" install >&2
}

# The licence texts, as flat files named after their library (the release copies the folder).
install_licences() {
  local d="$PREFIX/share/licences" f
  mkdir -p "$d"
  cp "$WORK/src-libsdl2/LICENSE.txt" "$d/SDL2-LICENSE.txt"
  cp "$WORK/src-libpng1.6/LICENSE" "$d/libpng-LICENSE.txt"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$d/zlib-copyright.txt"
  cp "$WORK/src-mpg123/COPYING" "$d/mpg123-COPYING.txt"
  cp "$WORK/src-ffmpeg/COPYING.LGPLv2.1" "$d/ffmpeg-COPYING.LGPLv2.1.txt"
  cp "$WORK/src-ffmpeg/LICENSE.md" "$d/ffmpeg-LICENSE.md"
  cp "$WORK/src-kissfft/COPYING" "$d/kissfft-COPYING.txt"
  for f in "$WORK"/src-kissfft/LICENSES/*; do
    [ -f "$f" ] && cp "$f" "$d/kissfft-LICENSES-$(basename "$f").txt"
  done
  # The C runtime and winpthreads (MinGW-w64) and libgcc/libstdc++ (GCC, with its runtime library
  # exception) are linked into every program.
  cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$d/mingw-w64-runtime-copyright.txt"
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$d/gcc-runtime-copyright.txt"
}

build_libraries windows-deps kissfft png mpg123 ffmpeg sdl2
echo "$PREFIX"

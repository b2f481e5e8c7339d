#!/usr/bin/env bash
# The build root of the portable Linux archive and its libraries: a Debian 11 (bullseye) minbase
# root (scripts/debian-root.sh), so that the programs built in it need no glibc newer than 2.31,
# and in it, built from Debian 12's own source packages (the versions the show is made and tested
# with on Debian 12), into <prefix> (mounted at /opt/zuv inside the root):
#   SDL2 2.26.5   static (zlib licence), with X11, Wayland, EGL/OpenGL, KMSDRM, PulseAudio and
#                 ALSA loaded at run time (dlopen): the program names none of them, and a system
#                 without Wayland or PulseAudio still runs it through what it has.
#   libpng 1.6.39, kissfft 131.1.0, libGLU 9.0.2 (its quadrics and projections)
#                 static (permissive licences)
#   libmpg123 1.31.2, libswscale and libavutil of FFmpeg 5.1
#                 shared (LGPL 2.1): they go into the archive's lib/, where users can replace them
# Their licence texts and where their sources are go to <prefix>/share/licences/.
#
#   scripts/portable-deps.sh            build what is missing; prints the root, then the prefix
#   scripts/portable-deps.sh --rebuild  build the libraries again
#
# Needs root (debootstrap, chroot); the libraries' cache is
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zuv-portable-deps/<key>/prefix
# keyed by the versions, this recipe and the build root's own key.
set -euo pipefail

REBUILD=0
case "${1:-}" in
  --rebuild) REBUILD=1 ;;
  "") ;;
  *) echo "usage: $0 [--rebuild]" >&2; exit 2 ;;
esac

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
RECIPE=2
JOBS=$(nproc)

SOURCES=(
  "libsdl2 2.26.5 sdl2"
  "libpng1.6 1.6.39 png"
  "mpg123 1.31.2 mpg123"
  "kissfft 131.1.0 kissfft"
  "ffmpeg 5.1 ffmpeg"
  "libglu 9.0.2 glu"
)

# What the build root holds: the compiler and the headers of everything SDL loads at run time.
BUILD_ROOT_PACKAGES=(
  build-essential cmake pkg-config nasm patchelf file
  zlib1g-dev libgl-dev libegl-dev libgles-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev libxxf86vm-dev
  libxinerama-dev libxfixes-dev
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev
  libdrm-dev libgbm-dev libpulse-dev libasound2-dev libdbus-1-dev libudev-dev
)

log() { echo "portable-deps: $*" >&2; }
die() { echo "portable-deps: error: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "needs root (debootstrap and chroot); run it with sudo"

# shellcheck source=scripts/debian-sources.sh
. "$HERE/debian-sources.sh"

install_host_packages debootstrap dpkg-dev xz-utils bzip2 patch
ROOT=$(bash "$HERE/debian-root.sh" make bullseye build "${BUILD_ROOT_PACKAGES[@]}")
ensure_source_entries
collect_candidates
key_text+=" root=$(basename "$(dirname "$ROOT")")"
KEY="${label}_bullseye_$(echo "$key_text" | sha256sum | cut -c1-12)"

# open_cache prints the prefix and exits when the stamp is there: the root goes first.
echo "$ROOT"
open_cache "${XDG_CACHE_HOME:-$HOME/.cache}/zuv-portable-deps" "$KEY"

# Runs a shell command inside the build root, with the sources at /w and the prefix at /opt/zuv.
in_root() {
  bash "$HERE/debian-root.sh" run "$ROOT" --bind "$WORK:/w" --bind "$PREFIX:/opt/zuv" \
    --env PKG_CONFIG_PATH=/opt/zuv/lib/pkgconfig --env "MAKEFLAGS=-j$JOBS" \
    -- bash -euc "$1" >&2
}

build_sdl2() {
  fetch libsdl2 >/dev/null
  in_root 'mkdir -p /w/build-sdl2 && cd /w/build-sdl2 &&
    /w/src-libsdl2/configure --prefix=/opt/zuv --disable-shared --enable-static \
      --enable-video-x11 --enable-x11-shared --enable-video-wayland --enable-wayland-shared \
      --disable-libdecor --enable-video-kmsdrm --enable-kmsdrm-shared \
      --enable-video-opengl --enable-video-opengles --enable-video-vulkan \
      --enable-pulseaudio --enable-pulseaudio-shared --enable-alsa --enable-alsa-shared \
      --disable-pipewire --disable-jack --disable-sndio --disable-esd --disable-arts \
      --disable-nas --disable-libsamplerate --disable-rpath --disable-video-rpi \
      --disable-video-directfb --disable-fusionsound && make && make install'
  # The program links this archive alone: the libraries it needs go into its own link line.
  grep -q 'SDL_VIDEO_DRIVER_X11_DYNAMIC ' "$PREFIX/include/SDL2/SDL_config.h" ||
    die "SDL2 was configured without loading X11 at run time"
}

build_png() {
  fetch libpng1.6 >/dev/null
  in_root 'mkdir -p /w/build-png && cd /w/build-png &&
    /w/src-libpng1.6/configure --prefix=/opt/zuv --disable-shared --enable-static && make && make install'
}

build_kissfft() {
  fetch kissfft >/dev/null
  in_root 'cmake -S /w/src-kissfft -B /w/build-kissfft -DCMAKE_INSTALL_PREFIX=/opt/zuv \
      -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_BUILD_TYPE=Release \
      -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
      -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON &&
    cmake --build /w/build-kissfft && cmake --install /w/build-kissfft'
}

build_mpg123() {
  fetch mpg123 >/dev/null
  # Only the library: 1.31 has no switch to leave out the player, out123 and syn123.
  in_root 'mkdir -p /w/build-mpg123 && cd /w/build-mpg123 &&
    /w/src-mpg123/configure --prefix=/opt/zuv --enable-shared --disable-static \
      --enable-modules=no --with-audio=dummy &&
    make src/libmpg123/libmpg123.la &&
    make lib_LTLIBRARIES=src/libmpg123/libmpg123.la \
      nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc \
      install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
      install-pkgconfigDATA && rm -f /opt/zuv/lib/libmpg123.la'
}

build_ffmpeg() {
  fetch ffmpeg >/dev/null
  # libswscale and libavutil alone, LGPL, no autodetected system libraries (no VA-API, VDPAU or
  # X11 behind libavutil), with their assembler.
  in_root 'mkdir -p /w/build-ffmpeg && cd /w/build-ffmpeg &&
    /w/src-ffmpeg/configure --prefix=/opt/zuv --enable-shared --disable-static --enable-pic \
      --disable-autodetect --enable-pthreads \
      --disable-everything --disable-programs --disable-doc --disable-debug --disable-network \
      --disable-avcodec --disable-avformat --disable-avdevice --disable-avfilter \
      --disable-swresample --disable-postproc --enable-swscale &&
    make && make install'
}

build_glu() {
  fetch libglu >/dev/null
  # The quadrics and projections are all the show calls: two C files, no C++ runtime.
  # shellcheck disable=SC2016  # expanded by the root's shell, where $f is the loop's
  in_root 'mkdir -p /w/build-glu && cd /w/build-glu &&
    for f in libutil/quad libutil/project; do
      gcc -O2 -fPIC -I/w/src-libglu/include -I/w/src-libglu/src/include -I/w/src-libglu/src/libutil -c /w/src-libglu/src/$f.c -o $(basename $f).o; done &&
    ar rcs /opt/zuv/lib/libGLU.a quad.o project.o &&
    mkdir -p /opt/zuv/include/GL && cp /w/src-libglu/include/GL/glu.h /opt/zuv/include/GL/'
  cat >"$PREFIX/lib/pkgconfig/glu.pc" <<EOF
prefix=/opt/zuv
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: glu
Description: OpenGL Utility library (libglu's quadrics and projections only)
Version: 9.0.2
Requires: gl
Libs: -L\${libdir} -lGLU
Cflags: -I\${includedir}
EOF
}

# The static libraries' own dependencies join their link lines (the show's build asks pkg-config
# without --static).
merge_private_libs() {
  local pc
  for pc in sdl2 libpng16 kissfft-float; do
    pc="$PREFIX/lib/pkgconfig/$pc.pc"
    [ -f "$pc" ] || die "no $pc"
    awk '/^Libs.private:/ {sub(/^Libs.private:/, ""); priv = priv " " $0; next} {line[++n] = $0}
         END {for (i = 1; i <= n; i++) {if (line[i] ~ /^Libs:/) line[i] = line[i] priv; print line[i]}}' \
      "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
  done
  # libpng.pc points at libpng16.pc; the show asks for libpng.
  ln -sf libpng16.pc "$PREFIX/lib/pkgconfig/libpng.pc"
}

install_licences() {
  local d="$PREFIX/share/licences" f
  mkdir -p "$d"
  cp "$WORK/src-libsdl2/LICENSE.txt" "$d/SDL2-LICENSE.txt"
  cp "$WORK/src-libpng1.6/LICENSE" "$d/libpng-LICENSE.txt"
  cp "$WORK/src-mpg123/COPYING" "$d/mpg123-COPYING.txt"
  cp "$WORK/src-ffmpeg/COPYING.LGPLv2.1" "$d/ffmpeg-COPYING.LGPLv2.1.txt"
  cp "$WORK/src-ffmpeg/LICENSE.md" "$d/ffmpeg-LICENSE.md"
  cp "$WORK/src-kissfft/COPYING" "$d/kissfft-COPYING.txt"
  for f in "$WORK"/src-kissfft/LICENSES/*; do
    [ -f "$f" ] && cp "$f" "$d/kissfft-LICENSES-$(basename "$f").txt"
  done
  awk 'NR == 1 && !/^\/\*/ {exit 1} {print} /\*\// {exit}' "$WORK/src-libglu/include/GL/glu.h" \
    | sed -e '1{/^\/\*$/d}' -e 's|^/\*||' -e 's|^ \*/||' -e 's|^ \* \{0,1\}||' >"$d/libGLU-LICENSE.txt"
  grep -q "SGI FREE SOFTWARE LICENSE B" "$d/libGLU-LICENSE.txt" || die "libglu's glu.h does not start with its licence"
  # libstdc++ and libgcc (GCC's runtime library exception) are linked into both programs.
  cp "$ROOT/usr/share/doc/libstdc++6/copyright" "$d/gcc-runtime-copyright.txt" 2>/dev/null ||
    cp "$ROOT/usr/share/doc/gcc-10-base/copyright" "$d/gcc-runtime-copyright.txt"
  # Which source packages were built, for the LGPL's offer of the source.
  cp "$WORK/built-versions" "$d/source-versions.txt"
  merge_private_libs
}

build_libraries portable-deps kissfft png glu mpg123 ffmpeg sdl2
echo "$PREFIX"

#!/usr/bin/env bash
# Builds the show's libraries for the browser (WebAssembly, Debian 12's Emscripten 3.1.6, no
# threads) from Debian 12's own source packages into a cache outside the work tree:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zuv-web-deps/<key>/prefix
# with include/, lib/*.a, lib/pkgconfig/*.pc (point PKG_CONFIG_LIBDIR at it) and the licence texts
# in share/licences/<lib>-*.txt. The key names the library versions, the Debian revisions, the
# Emscripten package and the recipe number, so a second run with nothing changed only checks a
# stamp. The last line of stdout is the prefix; the time each library took goes to stderr.
#
#   scripts/web-deps.sh            build what is missing, print the prefix
#   scripts/web-deps.sh --rebuild  build again even when the stamp is there
#
# Every library is static and built with -O2 (CMake's Release: -O3), without -pthread:
#   zlib     1.2.13   its own configure --static (its CMake file wants a win32/ folder that
#                     Debian's tarball lacks)                                   -lz
#   libpng   1.6.39   CMake, static only, no SSE code (PNG_HARDWARE_OPTIMIZATIONS=OFF), against
#                     the zlib above                                            -lpng16 (libpng.pc)
#   mpg123   1.31.2   configure --host=wasm32-unknown-linux --with-cpu=generic_fpu (floating-point
#                     synthesis rounded to 16-bit, as the desktop's decoder does), no network, no
#                     output modules (--enable-modules=no --with-audio=dummy); ntom resampling
#                     (MPG123_FORCE_RATE), the feeder and gapless decoding stay in. Only libmpg123
#                     is built and installed                                    -lmpg123
#   kissfft  131.1.0  CMake, KISSFFT_DATATYPE=float (kiss_fftr on float), no OpenMP, no tools
#                                                                               -lkissfft-float
#   SDL2     2.26.5   CMake through emcmake (its configure takes minutes under emcc), static,
#                     SDL_THREADS=OFF (generic thread stubs), the emscripten video and audio back
#                     ends                                                      -lSDL2
#   libGLU   9.0.2    only src/libutil/quad.c (gluNewQuadric, gluSphere, gluCylinder, gluDisk,
#                     gluPartialDisk, ...) and project.c (gluLookAt, gluPerspective, gluOrtho2D,
#                     gluProject, ...), compiled with emcc into lib/libGLU.a. Its quadrics'
#                     GL_QUAD_STRIP is drawn as GL_TRIANGLE_STRIP (the same triangles), since
#                     Emscripten's legacy GL emulation throws on GL_QUAD_STRIP. glu.pc names the
#                     archive by its path: emcc silently drops "-lGLU" (it takes GLU for its own
#                     JavaScript one, whose gluLookAt leaves the matrix unchanged).
#
# SDL 2.26 expects a newer Emscripten than 3.1.6: its audio code calls dynCall and
# autoResumeAudioContext from inline JavaScript, which 3.1.6 has but includes only when asked
# (-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$dynCall,$autoResumeAudioContext, a flag whose "$" CMake's
# Makefiles mangle). sdl2.pc's Libs line asks through a JavaScript library instead:
#   --js-library=<prefix>/lib/sdl2-emscripten-deps.js
#
# Linking: PKG_CONFIG_LIBDIR=<prefix>/lib/pkgconfig pkg-config --libs sdl2 libmpg123 libpng zlib
# kissfft-float glu; or each as pkg_check_modules(... IMPORTED_TARGET ...) with the prefix in
# CMAKE_FIND_ROOT_PATH (without it, Emscripten's toolchain file hides the prefix from find_library
# and the libraries are left as bare -l flags with no -L). Licence texts of Emscripten's own
# runtime, linked into every program, are in share/licences/emscripten-copyright.txt.
#
# Uses sudo for apt-get when not run as root; adds a deb-src entry for bookworm when apt has none.
set -euo pipefail

REBUILD=0
case "${1:-}" in
  --rebuild) REBUILD=1 ;;
  "") ;;
  *) echo "usage: $0 [--rebuild]" >&2; exit 2 ;;
esac

# Bumped whenever the way a library is configured changes, so old caches are not reused.
RECIPE=2
JOBS=2

# Source package, upstream version Debian 12 ships (the Debian revision is taken from apt), and
# the short name the cache folder uses.
SOURCES=(
  "zlib 1.2.13 zlib"
  "libpng1.6 1.6.39 png"
  "mpg123 1.31.2 mpg123"
  "kissfft 131.1.0 kissfft"
  "libsdl2 2.26.5 sdl2"
  "libglu 9.0.2 glu"
)

log() { echo "web-deps: $*" >&2; }
die() { echo "web-deps: error: $*" >&2; exit 1; }

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/debian-sources.sh
. "$HERE/debian-sources.sh"

# --- host packages -------------------------------------------------------------------------------
install_host_packages emscripten cmake make pkg-config dpkg-dev xz-utils bzip2 gawk
for t in emcc em++ emar emranlib emcmake emconfigure emmake; do
  command -v "$t" >/dev/null || die "$t not found after installing emscripten"
done

ensure_source_entries
collect_candidates
EMSCRIPTEN_VERSION="$(dpkg-query -W -f='${Version}' emscripten)"
key_text+=" emscripten=$EMSCRIPTEN_VERSION"
EM_SHORT="${EMSCRIPTEN_VERSION%%~*}"; EM_SHORT="${EM_SHORT%%-*}"
KEY="${label}_emscripten${EM_SHORT}_$(echo "$key_text" | sha256sum | cut -c1-12)"

open_cache "${XDG_CACHE_HOME:-$HOME/.cache}/zuv-web-deps" "$KEY"

# Only the prefix is seen by pkg-config; nothing of the host's libraries may leak in.
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
export PKG_CONFIG_SYSROOT_DIR=""
unset PKG_CONFIG_PATH
# Emscripten keeps its prebuilt system libraries in a cache it may want to add to; Debian's lives
# under /usr/share and is only writable by root. Everything built here uses the prebuilt ones.
export EM_CACHE="${EM_CACHE:-/usr/share/emscripten/cache}"
# emcc's JavaScript passes run under the machine's Node, which does not look in Debian's module
# folder (node-acorn) by itself; configure scripts link test programs through them.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"


CMAKE_WEB=(
  -DCMAKE_INSTALL_PREFIX="$PREFIX"
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_INSTALL_INCLUDEDIR=include
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_PREFIX_PATH="$PREFIX"
  -DCMAKE_FIND_ROOT_PATH="$PREFIX"
)

build_zlib() {
  local src; src="$(fetch zlib)"
  (cd "$src" && CFLAGS="-O2" emconfigure ./configure --static --prefix="$PREFIX" >&2)
  emmake make -C "$src" -j"$JOBS" libz.a >&2
  emmake make -C "$src" install >&2
}

build_png() {
  local src; src="$(fetch libpng1.6)"
  emcmake cmake -S "$src" -B "$WORK/build-png" "${CMAKE_WEB[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" >&2
  cmake --build "$WORK/build-png" -j"$JOBS" >&2
  cmake --install "$WORK/build-png" >&2
}

build_kissfft() {
  local src; src="$(fetch kissfft)"
  emcmake cmake -S "$src" -B "$WORK/build-kissfft" "${CMAKE_WEB[@]}" \
    -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
    -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON >&2
  cmake --build "$WORK/build-kissfft" -j"$JOBS" >&2
  cmake --install "$WORK/build-kissfft" >&2
}

build_mpg123() {
  local src; src="$(fetch mpg123)"
  local b="$WORK/build-mpg123"
  mkdir -p "$b"
  (cd "$b" && CFLAGS="-O2" emconfigure "$src/configure" --host=wasm32-unknown-linux \
     --prefix="$PREFIX" --enable-static --disable-shared --enable-modules=no \
     --with-audio=dummy --with-default-audio=dummy --with-cpu=generic_fpu \
     --disable-network --disable-ipv6 >&2)
  # Only the library: 1.31 has no switch to leave out the player, out123 and syn123.
  emmake make -C "$b" -j"$JOBS" src/libmpg123/libmpg123.la >&2
  make -C "$b" lib_LTLIBRARIES=src/libmpg123/libmpg123.la \
    nodist_include_HEADERS=src/libmpg123/mpg123.h pkgconfig_DATA=libmpg123.pc \
    install-libLTLIBRARIES install-includeHEADERS install-nodist_includeHEADERS \
    install-pkgconfigDATA >&2
  rm -f "$PREFIX/lib/libmpg123.la"
}

build_sdl2() {
  local src; src="$(fetch libsdl2)"
  emcmake cmake -S "$src" -B "$WORK/build-sdl2" "${CMAKE_WEB[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >&2
  cmake --build "$WORK/build-sdl2" -j"$JOBS" >&2
  cmake --install "$WORK/build-sdl2" >&2
  # 2.26's audio code calls dynCall and autoResumeAudioContext from inline JavaScript; Emscripten
  # 3.1.6 has both but includes them only when asked. A JavaScript library asks, since
  # -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$dynCall,... does not survive CMake's quoting of "$".
  cat >"$PREFIX/lib/sdl2-emscripten-deps.js" <<'JS'
// SDL 2.26's audio code calls these from inline JavaScript; Emscripten 3.1.6 has them but does
// not include them unless asked (linked through sdl2.pc: --js-library=<this file>).
DEFAULT_LIBRARY_FUNCS_TO_INCLUDE.push('$dynCall', '$autoResumeAudioContext');
JS
  local pc="$PREFIX/lib/pkgconfig/sdl2.pc"
  grep -q '^Libs:' "$pc" || die "sdl2.pc has no Libs line"
  # shellcheck disable=SC2016  # ${libdir} is pkg-config's own variable
  sed -i 's|^Libs:.*|& --js-library=${libdir}/sdl2-emscripten-deps.js|' "$pc"
}

build_glu() {
  local src; src="$(fetch libglu)"
  local b="$WORK/build-glu" f
  mkdir -p "$b"
  # The quadrics draw with GL_QUAD_STRIP, which Emscripten's GL emulation throws on; a triangle
  # strip through the same vertices covers the same two triangles per quad.
  sed 's/glBegin(GL_QUAD_STRIP)/glBegin(GL_TRIANGLE_STRIP)/' "$src/src/libutil/quad.c" >"$b/quad.c"
  if grep -q 'glBegin(GL_QUAD_STRIP)' "$b/quad.c" || cmp -s "$src/src/libutil/quad.c" "$b/quad.c"; then
    die "libglu's quad.c: its GL_QUAD_STRIP calls were not found as expected"
  fi
  cp "$src/src/libutil/project.c" "$b/"
  for f in quad project; do
    emcc -O2 -I"$src/include" -I"$src/src/include" -I"$src/src/libutil" -c "$b/$f.c" -o "$b/$f.o" >&2
  done
  emar rcs "$PREFIX/lib/libGLU.a" "$b/quad.o" "$b/project.o"
  mkdir -p "$PREFIX/include/GL"
  cp "$src/include/GL/glu.h" "$PREFIX/include/GL/glu.h"
  cat >"$PREFIX/lib/pkgconfig/glu.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: glu
Description: OpenGL Utility library (libglu's quadrics and projections only)
Version: 9.0.2
Libs: \${libdir}/libGLU.a
Cflags: -I\${includedir}
EOF
}

# The licence texts, as flat files named after their library.
install_licences() {
  local d="$PREFIX/share/licences" f
  mkdir -p "$d"
  cp "$WORK/src-zlib/LICENSE" "$d/zlib-LICENSE.txt"
  cp "$WORK/src-libpng1.6/LICENSE" "$d/libpng-LICENSE.txt"
  cp "$WORK/src-mpg123/COPYING" "$d/mpg123-COPYING.txt"
  cp "$WORK/src-kissfft/COPYING" "$d/kissfft-COPYING.txt"
  for f in "$WORK"/src-kissfft/LICENSES/*; do
    [ -f "$f" ] && cp "$f" "$d/kissfft-LICENSES-$(basename "$f").txt"
  done
  cp "$WORK/src-libsdl2/LICENSE.txt" "$d/SDL2-LICENSE.txt"
  # libglu has no licence file: its headers carry the SGI Free Software License B text.
  awk 'NR == 1 && !/^\/\*/ {exit 1} {print} /\*\// {exit}' "$WORK/src-libglu/include/GL/glu.h" \
    | sed -e '1{/^\/\*$/d}' -e 's|^/\*||' -e 's|^ \*/||' -e 's|^ \* \{0,1\}||' >"$d/libGLU-LICENSE.txt"
  grep -q "SGI FREE SOFTWARE LICENSE B" "$d/libGLU-LICENSE.txt" \
    || die "libglu's glu.h does not start with its licence"
  # Emscripten's own runtime (libc, libc++, its JavaScript) goes into every program too.
  f=/usr/share/doc/emscripten/copyright
  [ -f "$f" ] && cp "$f" "$d/emscripten-copyright.txt"
  # What the libraries install for other uses (their own licence folders, aclocal, tools).
  rm -rf "${PREFIX:?}/share/licenses" "${PREFIX:?}/share/aclocal" "${PREFIX:?}/bin"
  return 0
}

build_libraries web-deps zlib png kissfft mpg123 glu sdl2
echo "$PREFIX"

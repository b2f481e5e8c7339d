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

# Source package, upstream version Debian 12 ships (the Debian revision is taken from apt).
SOURCES=(
  "libsdl2 2.26.5"
  "libpng1.6 1.6.39"
  "mpg123 1.31.2"
  "kissfft 131.1.0"
  "ffmpeg 5.1"
)

log() { echo "windows-deps: $*" >&2; }
die() { echo "windows-deps: error: $*" >&2; exit 1; }

SUDO=""
if [ "$(id -u)" != "0" ]; then
  command -v sudo >/dev/null || die "not root and no sudo: cannot run apt-get"
  SUDO="sudo"
fi

# --- host packages -------------------------------------------------------------------------------
PKGS=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  cmake make pkg-config dpkg-dev xz-utils bzip2 patch
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q >&2
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi
command -v "$CXX_X" >/dev/null || die "$CXX_X not found after installing g++-mingw-w64-x86-64-posix"

# --- deb-src -------------------------------------------------------------------------------------
has_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eqi '^[[:space:]]*Types:.*deb-src' "$f" && return 0
  done
  return 1
}
# The keyring the existing Debian entries name: apt refuses two entries for one archive that name
# different keyrings (or one names none).
debian_keyring() {
  local f k
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    k="$(awk '{l = tolower($0)} l ~ /^[[:space:]]*$/ {deb = 0; key = ""}
              l ~ /^uris:.*deb\.debian\.org\/debian/ {deb = 1}
              l ~ /^signed-by:/ {key = $2}
              deb && key != "" {print key; exit}' "$f")"
    [ -n "$k" ] && { echo "$k"; return 0; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    k="$(sed -nE 's/^[[:space:]]*deb[[:space:]]+\[[^]]*signed-by=([^] ]+)[^]]*\][[:space:]]+https?:\/\/deb\.debian\.org\/debian.*/\1/p' "$f" | head -n1)"
    [ -n "$k" ] && { echo "$k"; return 0; }
  done
  return 0
}
# True when apt knows every source package above (whatever entry provides them).
apt_knows_sources() {
  local entry name
  for entry in "${SOURCES[@]}"; do
    name="${entry%% *}"
    # Not `| grep -q`: under pipefail apt-cache's broken pipe would count as a failure.
    apt-cache showsrc "$name" 2>/dev/null | grep -c '^Version:' >/dev/null || return 1
  done
}
DEB_SRC_FILE=/etc/apt/sources.list.d/zuv-deb-src.list
if ! apt_knows_sources; then
  added=0
  if ! has_deb_src; then
    added=1
    log "adding $DEB_SRC_FILE (bookworm main sources)"
    keyring="$(debian_keyring)"
    opts="${keyring:+[signed-by=$keyring] }"
    # Security updates carry the Debian revisions of libpng and ffmpeg that bookworm installs.
    printf 'deb-src %shttp://deb.debian.org/debian %s main\n' \
      "$opts" bookworm "$opts" bookworm-updates | $SUDO tee "$DEB_SRC_FILE" >/dev/null
    printf 'deb-src %shttp://deb.debian.org/debian-security bookworm-security main\n' "$opts" \
      | $SUDO tee -a "$DEB_SRC_FILE" >/dev/null
  fi
  log "apt-get update (for the source packages)"
  if ! $SUDO apt-get update -q >&2; then
    if [ "$added" = 1 ]; then
      $SUDO rm -f "$DEB_SRC_FILE"
      die "apt-get update failed with the added $DEB_SRC_FILE; removed it again"
    fi
    die "apt-get update failed"
  fi
  apt_knows_sources || die "apt has no source packages for Debian 12 (bookworm) even after apt-get update; add a deb-src entry for bookworm main"
fi

# Debian versions of source package $1 whose upstream version is $2 or $2.x, newest first.
matching_versions() {
  local name="$1" upstream="$2" v up
  apt-cache showsrc "$name" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u \
    | while read -r v; do
        up="${v#*:}"; up="${up%-*}"; up="${up%%+*}"
        case "$up" in "$upstream"|"$upstream".*) echo "$v" ;; esac
      done | sort -rV
}
# Newest first; a revision whose files the archive no longer serves falls back to the next one, so
# the key names every candidate and the prefix's "versions" file the one built.
declare -A CANDIDATES
key_text="recipe=$RECIPE"
for entry in "${SOURCES[@]}"; do
  read -r name upstream <<<"$entry"
  v="$(matching_versions "$name" "$upstream" | tr '\n' ' ')"
  v="${v% }"
  [ -n "$v" ] || die "apt knows no source package $name $upstream.x (is a bookworm deb-src entry there? try apt-get update)"
  CANDIDATES[$name]="$v"
  key_text+=" $name=${v// /|}"
done
TOOLCHAIN_VERSION="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
ZLIB_VERSION="$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
key_text+=" gcc=$TOOLCHAIN_VERSION zlib=$ZLIB_VERSION"
KEY="sdl2-2.26.5_png-1.6.39_mpg123-1.31.2_kissfft-131.1.0_ffmpeg-5.1_gcc${TOOLCHAIN_VERSION%%-*}-posix_$(echo "$key_text" | sha256sum | cut -c1-12)"

CACHE_ROOT="${XDG_CACHE_HOME:-$HOME/.cache}/zuv-windows-deps"
DIR="$CACHE_ROOT/$KEY"
PREFIX="$DIR/prefix"
STAMP="$DIR/stamp"

if [ "$REBUILD" = 0 ] && [ -f "$STAMP" ]; then
  log "cached: $key_text"
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE_ROOT"
exec 9>"$CACHE_ROOT/lock"
if ! flock -n 9; then
  log "another run holds $CACHE_ROOT/lock; waiting for it"
  flock 9
fi
# The other run may have built this very key meanwhile.
if [ "$REBUILD" = 0 ] && [ -f "$STAMP" ]; then
  log "cached: $key_text"
  echo "$PREFIX"
  exit 0
fi

log "building $key_text"
# Folders without a stamp are what a failed or interrupted run left; none is being built now.
for d in "$CACHE_ROOT"/*/; do
  if [ -d "$d" ] && [ ! -f "$d/stamp" ]; then log "removing the unfinished ${d%/}"; rm -rf "$d"; fi
done
rm -rf "$DIR"
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
WORK="$(mktemp -d /tmp/zuv-windows-deps.XXXXXX)"
chmod 755 "$WORK"  # apt-get source downloads as _apt
CURRENT=""
on_exit() {
  local rc=$?
  if [ "$rc" = 0 ]; then rm -rf "$WORK"; return; fi
  log "failed${CURRENT:+ while building $CURRENT}; build folder kept: $WORK"
}
trap on_exit EXIT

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

# True when folder $1 holds a .dsc and every file it lists but the upstream signature (.asc): some
# mirrors do not serve the signatures, and dpkg-source checks the checksums of the rest anyway.
only_signature_missing() {
  local dl="$1" dsc f
  dsc="$(ls "$dl"/*.dsc 2>/dev/null | head -n1)"
  [ -n "$dsc" ] || return 1
  for f in $(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$dsc"); do
    case "$f" in *.asc) continue ;; esac
    [ -f "$dl/$f" ] || return 1
  done
  log "$(basename "$dsc"): the archive has no upstream signature; using the checksummed files"
}

# Downloads and unpacks source package $1 (Debian patches applied); prints the source folder.
fetch() {
  local name="$1" v dl="" got=""
  for v in ${CANDIDATES[$name]}; do
    dl="$WORK/dl-$name-${v//:/_}"
    mkdir -p "$dl"
    if (cd "$dl" && apt-get source --download-only -q "$name=$v" >&2) || only_signature_missing "$dl"
    then got="$v"; break; fi
    log "apt-get source --download-only $name=$v failed; trying an older revision"
  done
  [ -n "$got" ] || die "no source of $name (${CANDIDATES[$name]}) could be downloaded"
  local dsc
  dsc="$(ls "$dl"/*.dsc)"
  dpkg-source --no-check -x "$dsc" "$WORK/src-$name" >&2 || die "dpkg-source -x $dsc failed"
  echo "$name=$got" >>"$WORK/built-versions"
  echo "$WORK/src-$name"
}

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

total_start=$SECONDS
for lib in kissfft png mpg123 ffmpeg sdl2; do
  start=$SECONDS
  CURRENT=$lib
  log "building $lib"
  "build_$lib"
  log "$lib took $((SECONDS - start)) s"
done

CURRENT=licences
install_licences
CURRENT=""
rm -rf "$PREFIX/share/doc" "$PREFIX/share/man"
{ echo "key: $key_text"; cat "$WORK/built-versions"; } >"$DIR/versions"
date -u +%FT%TZ >"$STAMP"
sed 's/^/windows-deps: built /' "$WORK/built-versions" >&2
log "all libraries took $((SECONDS - total_start)) s; prefix $(du -sh "$PREFIX" | cut -f1)"
echo "$PREFIX"

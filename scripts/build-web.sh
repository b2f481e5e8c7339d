#!/usr/bin/env bash
# Builds the show for the browser: the libraries (scripts/web-deps.sh, cached), the project's own
# CMake with cmake/emscripten-web.cmake into BUILD_DIR (default build-web), then the static site
# BUILD_DIR/site/: index.html, show.js, show.css, serve.py (from web/), demo.js, demo.wasm, demo.data (the
# data/ folder, mounted at /data where the show looks for it), each with a gzip copy (*.gz) for a
# server that sends precompressed files. The last line of stdout is the site folder.
#
#   scripts/build-web.sh [BUILD_DIR]
#
# Serve the site with any static server, e.g. python3 -m http.server --bind 127.0.0.1 -d SITE.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${1:-build-web}
case "$BUILD_DIR" in
  -*) echo "usage: $0 [BUILD_DIR]" >&2; exit 2 ;;
  /*) ;;
  *) BUILD_DIR="$ROOT/$BUILD_DIR" ;;
esac
log() { echo "build-web: $*" >&2; }
die() { echo "build-web: error: $*" >&2; exit 1; }

# Debian's Node does not see Debian's node modules (acorn, which emcc's JavaScript passes need).
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

START=$(date +%s)
PREFIX=$("$ROOT/scripts/web-deps.sh" | tail -n1)
[ -d "$PREFIX/lib/pkgconfig" ] || die "scripts/web-deps.sh gave no prefix (got '$PREFIX')"
command -v emcc >/dev/null || die "no emcc: apt-get install emscripten"

# A build folder configured with another prefix (the libraries were rebuilt) keeps pkg-config's old
# answers in its cache: it is configured afresh.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
   ! grep -qxF "ZUV_WEB_PREFIX:PATH=$PREFIX" "$BUILD_DIR/CMakeCache.txt"; then
  log "the libraries' prefix changed: configuring $BUILD_DIR afresh"
  rm -f "$BUILD_DIR/CMakeCache.txt"
fi
GENERATOR=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then GENERATOR=(-G Ninja); fi
cmake -S "$ROOT" -B "$BUILD_DIR" "${GENERATOR[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/emscripten-web.cmake" -DZUV_WEB_PREFIX="$PREFIX" \
  -DCMAKE_BUILD_TYPE=Release -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF >&2
cmake --build "$BUILD_DIR" -j"${JOBS:-2}" --target demo >&2

SITE="$BUILD_DIR/site"
mkdir -p "$SITE"
for file in demo.js demo.wasm demo.data; do
  [ -f "$BUILD_DIR/$file" ] || die "the build made no $file"
  cp -f "$BUILD_DIR/$file" "$SITE/$file"
done
for file in index.html show.js show.css serve.py; do
  if [ -f "$ROOT/web/$file" ]; then
    cp -f "$ROOT/web/$file" "$SITE/$file"
  else
    log "warning: web/$file is missing; the site has no $file"
  fi
done
# The libraries' licence texts go with the program.
if [ -d "$PREFIX/share/licences" ]; then
  mkdir -p "$SITE/licences"
  cp -f "$PREFIX"/share/licences/* "$SITE/licences/"
fi
for file in "$SITE"/*.html "$SITE"/*.js "$SITE"/*.css "$SITE"/*.wasm "$SITE"/*.data; do
  [ -f "$file" ] || continue
  gzip -9 -n -c "$file" >"$file.gz"
done

raw=$(du -cb "$SITE"/demo.js "$SITE"/demo.wasm "$SITE"/demo.data "$SITE"/index.html "$SITE"/show.js "$SITE"/show.css 2>/dev/null | tail -n1 | cut -f1)
gz=$(du -cb "$SITE"/*.gz | tail -n1 | cut -f1)
log "site: $((raw / 1024)) KB, $((gz / 1024)) KB gzipped, built in $(( $(date +%s) - START )) s"
echo "$SITE"

#!/usr/bin/env bash
# The Windows part of test.sh: cross-compiles the show with MinGW-w64 into build-windows (its
# libraries first, by scripts/windows-deps.sh, cached outside the work tree), then runs that build's
# tests under Wine: its unit tests and the programs as people use them, compared with the Linux
# build in build/ (which test.sh makes first). Arguments go to that ctest (e.g. -L wine).
# Every Wine program of the run shares one X server and one Wine session, started here.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/demo-render ] || { echo "test-windows.sh: build the Linux reference in build/ first" >&2; exit 1; }
prefix=$(bash scripts/windows-deps.sh | tail -n 1)
WORK=$(mktemp -d)
XVFB_PID=0
fail() { echo "test-windows.sh: $*" >&2; exit 1; }
. tests/window/x_session.sh
. tests/windows/wine_session.sh
trap 'wineserver -k 2>/dev/null || true; [ "$XVFB_PID" -gt 0 ] && kill "$XVFB_PID"; rm -rf "$WORK"' EXIT
start_xvfb
export ZUV_WINE_DISPLAY=$DISPLAY
wine_prefix_ready
# pkg-config's findings stay in the cache: a build made against another prefix (the libraries'
# recipe or versions changed since) is configured afresh.
if [ -f build-windows/CMakeCache.txt ] &&
   ! grep -qxF "ZUV_WINDOWS_PREFIX:PATH=$prefix" build-windows/CMakeCache.txt; then
  rm -f build-windows/CMakeCache.txt
fi
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DZUV_WINDOWS_PREFIX="$prefix" \
      -DZUV_LINUX_BUILD="$PWD/build" -DZUV_BUILD_TESTS=ON -DZUV_BUILD_TOOLS=OFF \
      -DZUV_BUILD_BENCHES=OFF >/dev/null
cmake --build build-windows -j"$(nproc)"
ctest --test-dir build-windows --output-on-failure -j"$(nproc)" "$@"

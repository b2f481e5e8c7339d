#!/usr/bin/env bash
# Builds everything and runs every test (the window tests start their own Xvfb), then builds the
# show with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan and runs the tests
# labelled sanitize there (every scene window through demo-render, the window through F1), then
# the portable Linux archive and the Debian package in minimal Debian 11, 12 and 13 roots
# (scripts/test-portable.sh; ZUV_SKIP_PORTABLE=1 skips that part), the web build and its browser
# tests (scripts/test-web.sh; ZUV_SKIP_WEB=1 skips that part), and last the Windows build and its
# tests under Wine (ZUV_SKIP_WINDOWS=1 skips that part).
# Installs every package the show, the tests and the data tools need first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --all
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DZUV_BUILD_TESTS=ON -DZUV_BUILD_TOOLS=ON -DZUV_BUILD_BENCHES=ON >/dev/null
cmake --build build -j"$(nproc)"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=$?
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUV_SANITIZE=ON \
      -DZUV_BUILD_TESTS=ON -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target demo demo-render xclose
ctest --test-dir build-asan --output-on-failure -L sanitize || status=$?

# The portable Linux archive, made by the release command in a clone, on Debian 11, 12 and 13, and
# the Debian package installed on Debian 12 (scripts/test-portable.sh); ZUV_SKIP_PORTABLE=1 leaves
# that part out.
if [ "${ZUV_SKIP_PORTABLE:-0}" != 1 ]; then
  start=$(date +%s)
  bash scripts/test-portable.sh build || status=$?
  echo "test.sh: the portable part took $(($(date +%s) - start)) s"
fi

# The web build and its tests in headless Chromium (scripts/test-web.sh); ZUV_SKIP_WEB=1 leaves
# that part out.
if [ "${ZUV_SKIP_WEB:-0}" != 1 ]; then
  start=$(date +%s)
  bash scripts/test-web.sh || status=$?
  echo "test.sh: the web part took $(($(date +%s) - start)) s"
fi

# The Windows build and its tests under Wine (scripts/test-windows.sh); ZUV_SKIP_WINDOWS=1 leaves
# that part out.
if [ "${ZUV_SKIP_WINDOWS:-0}" != 1 ]; then
  start=$(date +%s)
  bash scripts/test-windows.sh || status=$?
  echo "test.sh: the Windows part took $(($(date +%s) - start)) s"
fi
exit $status

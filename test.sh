#!/usr/bin/env bash
# Builds everything and runs every test (the window tests start their own Xvfb), then builds the
# show with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan and runs the tests
# labelled sanitize there (every scene window through demo-render, the window through F1).
# Installs every package the show, the tests and the data tools need first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --all
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DDEMO_BUILD_TESTS=ON -DDEMO_BUILD_TOOLS=ON -DDEMO_BUILD_BENCHES=ON >/dev/null
cmake --build build -j"$(nproc)"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=$?
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_SANITIZE=ON \
      -DDEMO_BUILD_TESTS=ON -DDEMO_BUILD_TOOLS=OFF -DDEMO_BUILD_BENCHES=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target demo demo-render xclose
ctest --test-dir build-asan --output-on-failure -L sanitize || status=$?
exit $status

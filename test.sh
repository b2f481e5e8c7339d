#!/usr/bin/env bash
# Builds everything and runs every test (the window tests start their own Xvfb).
# Installs every package the show, the tests and the data tools need first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh --all
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DDEMO_BUILD_TESTS=ON -DDEMO_BUILD_TOOLS=ON -DDEMO_BUILD_BENCHES=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"

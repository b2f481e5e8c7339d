#!/usr/bin/env bash
# Builds the show and runs it. Installs the Debian packages it needs first; builds only demo and
# demo-render (no tests, benchmarks or data tools).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF >/dev/null
cmake --build build -j"$(nproc)" --target demo demo-render
exec ./build/demo "$@"

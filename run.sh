#!/usr/bin/env bash
# Builds the show and runs it. Installs the Debian packages it needs first; builds only demo and
# demo-render (no tests, benchmarks or data tools).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DDEMO_BUILD_TESTS=OFF -DDEMO_BUILD_TOOLS=OFF -DDEMO_BUILD_BENCHES=OFF >/dev/null
cmake --build build -j"$(nproc)" --target demo demo-render
exec ./build/demo "$@"

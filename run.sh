#!/usr/bin/env bash
# Builds the show and runs it. Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target demo demo-render
exec ./build/demo "$@"

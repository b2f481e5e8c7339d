#!/usr/bin/env bash
# Draws the show's reference frames again: tests/reference/frame_<MS>.png at every instant of
# tests/reference/instants.txt, 800x600, by the Linux build's demo-render (built first). For a
# change that is meant to change the picture: the frames that changed then show in the diff, and
# the reference test (ctest -L reference) holds every build to them.
# Usage: scripts/make-reference-frames.sh [BUILD]   (BUILD: a configured Linux build, build/ by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
reference=$root/tests/reference
[ -f "$build/CMakeCache.txt" ] ||
  { echo "make-reference-frames.sh: no configured build in $build (./test.sh or cmake -S . -B build makes one)" >&2; exit 1; }
cmake --build "$build" --target demo-render >/dev/null
instants=$(sed -e 's/#.*//' "$reference/instants.txt" | awk 'NF { print $1 }' | paste -sd, -)
[ -n "$instants" ] || { echo "make-reference-frames.sh: no instants in $reference/instants.txt" >&2; exit 1; }
# Drawn into a folder of their own first, so that a failed run leaves the committed frames alone.
new=$(mktemp -d)
trap 'rm -rf "$new"' EXIT
(cd "$root" && "$build/demo-render" --at "$instants" --size 800x600 --out "$new" >"$new/log" 2>&1) ||
  { tail -5 "$new/log" >&2; echo "make-reference-frames.sh: demo-render failed" >&2; exit 1; }
rm -f "$reference"/frame_*.png
mv "$new"/frame_*.png "$reference/"
echo "make-reference-frames.sh: $(echo "$instants" | tr , '\n' | wc -l) frames in $reference"
git -C "$root" status --short -- "$reference" || true

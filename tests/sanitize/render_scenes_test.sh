#!/usr/bin/env bash
# Plays the first seconds of every scene window through demo-render (built with the sanitizers):
# each instant is a frame of a 10 fps playthrough, so consecutive instants are consecutive frames.
# Passes when every frame is written and the run exits 0 (a sanitizer report exits non-zero).
# Usage: render_scenes_test.sh DEMO_RENDER [SECONDS_PER_SCENE]
set -u
RENDER=$1
SECONDS_PER_SCENE=${2:-2}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*"; echo "--- stderr:"; tail -40 "$OUT/stderr"; exit 1; }

# Where the scene windows of scenes/timeline.cpp begin (ms); the last one runs to the end.
SCENE_STARTS="0 25000 38000 49010 77000 89500 110000 115000"
instants=()
for start in $SCENE_STARTS; do
    for ((ms = start; ms <= start + SECONDS_PER_SCENE * 1000; ms += 100)); do instants+=("$ms"); done
done
list=$(IFS=,; echo "${instants[*]}")
"$RENDER" --fps 10 --at "$list" --out "$OUT/frames" >"$OUT/stdout" 2>"$OUT/stderr"
status=$?
[ $status -eq 0 ] || fail "demo-render exited with status $status"
grep -q "ERROR: \(Address\|Leak\)Sanitizer\|runtime error:" "$OUT/stderr" && fail "sanitizer report"
for ms in "${instants[@]}"; do
    [ -s "$OUT/frames/frame_$ms.png" ] || fail "frame_$ms.png not written"
done
echo "PASS: ${#instants[@]} frames over the 8 scene windows, no sanitizer report"

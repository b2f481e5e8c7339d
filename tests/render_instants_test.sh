#!/usr/bin/env bash
# demo-render --at with several instants (unsorted, repeated, one step apart, between steps) writes
# the same files as one run per instant.
set -u
RENDER=$1
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$RENDER" --at 1016,1010,1000,1016 --out "$OUT/all" >"$OUT/printed" 2>&1 || fail "several instants: $(cat "$OUT/printed")"
[ "$(grep -c png "$OUT/printed")" = 3 ] || fail "expected each distinct instant once: $(cat "$OUT/printed")"
for ms in 1000 1010 1016; do
    "$RENDER" --at $ms --out "$OUT/one" >/dev/null 2>&1 || fail "instant $ms alone"
    cmp -s "$OUT/all/frame_$ms.png" "$OUT/one/frame_$ms.png" || fail "frame_$ms.png differs from the one-instant run"
done
echo "PASS: several instants in one run match one run per instant"

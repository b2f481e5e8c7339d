#!/usr/bin/env bash
# demo-render from the command line: bad arguments are refused, the same command writes the same files.
set -u
RENDER=$1
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for bad in "" "--at" "--at 12x --out $OUT" "--at 100 --out $OUT --fps 0" "--at -5 --out $OUT" \
           "--bogus 1" "--at 100" "--video $OUT/v.mp4 --at 100"; do
    # shellcheck disable=SC2086
    "$RENDER" $bad >/dev/null 2>"$OUT/err" && fail "accepted: '$bad'"
    [ -s "$OUT/err" ] || fail "no message for: '$bad'"
done
"$RENDER" --help | grep -q "usage: demo-render" || fail "--help prints no usage"

"$RENDER" --at 0,14000 --out "$OUT/a" >/dev/null 2>&1 || fail "first render failed"
"$RENDER" --at 14000,0 --out "$OUT/b" >/dev/null 2>&1 || fail "second render failed"
for f in frame_0.png frame_14000.png; do
    [ -s "$OUT/a/$f" ] || fail "$f not written"
    cmp -s "$OUT/a/$f" "$OUT/b/$f" || fail "$f differs between two runs"
done
echo "PASS: arguments checked, renders repeatable"

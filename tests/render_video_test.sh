#!/usr/bin/env bash
# demo-render --video with an encoder that exits at once instead of reading: reported, no hang.
set -u
RENDER=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$WORK/bin"
printf '#!/bin/sh\nexit 1\n' > "$WORK/bin/ffmpeg"
chmod +x "$WORK/bin/ffmpeg"
PATH="$WORK/bin:$PATH" timeout 120 "$RENDER" --video "$WORK/v.mp4" >/dev/null 2>"$WORK/err"
status=$?
[ $status -ne 124 ] || fail "--video hung on an encoder that exited"
[ $status -ne 0 ] || fail "--video succeeded without an encoder"
grep -q "encoding .* failed: ffmpeg exited before the end of its input" "$WORK/err" || fail "message: $(cat "$WORK/err")"
echo "PASS: an encoder that exits early is reported"

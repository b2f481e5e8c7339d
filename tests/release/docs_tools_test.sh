#!/usr/bin/env bash
# The README's pictures made again as the README says, in a copy of the source tree:
# tools/make_show_strip.sh BUILD and tools/make_docs.sh BUILD rewrite docs/ there, and each picture
# comes out whole, of the size the README lays out.
#   docs_tools_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$src/tests/support/clean_tree.sh"
copy_clean_tree "$src" "$work/tree"
rm -f "$work/tree"/docs/show_strip.png "$work/tree"/docs/show_preview.webp \
      "$work/tree"/docs/contact_sheet.png "$work/tree"/docs/spectrogram.png
(cd "$work/tree" && bash tools/make_show_strip.sh "$build" && bash tools/make_docs.sh "$build") \
  >"$work/log" 2>&1 || { cat "$work/log"; fail "the docs tools failed"; }
# WIDTH,HEIGHT of a PNG (its IHDR) or an animated WebP (its VP8X canvas).
picture_size() {
  python3 - "$1" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read(64)
if d[:8] == b'\x89PNG\r\n\x1a\n':
    print('%d,%d' % struct.unpack('>II', d[16:24]))
elif d[:4] == b'RIFF' and d[12:16] == b'VP8X':
    w = int.from_bytes(d[24:27], 'little') + 1
    h = int.from_bytes(d[27:30], 'little') + 1
    print('%d,%d' % (w, h))
else:
    print('unknown')
PY
}
# name|width|height|frames (the preview is four seconds at 15 frames a second)
while IFS='|' read -r name w h frames; do
  f="$work/tree/docs/$name"
  [ -s "$f" ] || fail "no docs/$name"
  size=$(picture_size "$f")
  [ "$size" = "$w,$h" ] || fail "docs/$name is $size, not $w,$h"
  if [ "$frames" -gt 1 ]; then
    # ffmpeg reads no animated WebP: the frames are counted in the file's own ANMF chunks, by
    # their durations (the encoder merges a frame that repeats the one before into its chunk).
    n=$(python3 - "$f" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
at, total = 12, 0
while at + 8 <= len(d):
    kind, size = d[at:at + 4], struct.unpack('<I', d[at + 4:at + 8])[0]
    if kind == b'ANMF':
        total += int.from_bytes(d[at + 20:at + 23], 'little')
    at += 8 + size + (size & 1)
print(round(total * 15 / 1000))
PY
)
    [ "$n" -ge "$frames" ] || fail "docs/$name holds $n frames (at 15 a second), not $frames"
  fi
  echo "ok: docs/$name ${w}x$h"
done <<'CASES'
show_strip.png|1616|282|1
show_preview.webp|480|164|60
CASES
for name in contact_sheet.png spectrogram.png; do
  cmp -s "$work/tree/docs/$name" "$src/docs/$name" && echo "ok: docs/$name as committed" ||
    { ffprobe -v error "$work/tree/docs/$name" || fail "docs/$name is no picture"; echo "ok: docs/$name made (other bytes than the committed one)"; }
done

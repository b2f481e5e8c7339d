#!/usr/bin/env bash
# A release archive works on its own: packed from a build, unpacked into an empty folder, its
# demo-render draws a frame from a working directory outside that folder, and the frame is the one
# the build itself draws.
#   release_archive_test.sh linux   SOURCE_DIR BUILD_DIR
#   release_archive_test.sh windows SOURCE_DIR WINDOWS_BUILD_DIR LINUX_BUILD_DIR   (under wine)
set -euo pipefail
kind=$1 src=$2 build=$3 reference_build=${4:-$3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$kind" = windows ]; then
  WORK=$work XVFB_PID=0
  . "$src/tests/window/x_session.sh"
  . "$src/tests/windows/wine_session.sh"
  trap 'wine_session_end >/dev/null 2>&1; rm -rf "$work"' EXIT
  wine_session_start
fi

if [ "$kind" = linux ]; then
  archive=$(bash "$src/scripts/release.sh" --linux-only --linux-build "$build" --out "$work/dist" | tail -1)
  mkdir "$work/unpacked" && tar -C "$work/unpacked" -xzf "$archive"
  run=("$work/unpacked/$(basename "$archive" .tar.gz)/demo-render")
else
  archive=$(bash "$src/scripts/release.sh" --windows-only --windows-build "$build" --out "$work/dist" | tail -1)
  mkdir "$work/unpacked" && (cd "$work/unpacked" && unzip -q "$archive")
  run=(wine "$work/unpacked/$(basename "$archive" .zip)/demo-render.exe")
fi
top="$work/unpacked/$(basename "${archive%.tar.gz}" .zip)"
for f in README.txt data/music/track.mp3 data/textures/zuv.png data/3d/torus.obj; do
  [ -f "$top/$f" ] || fail "the archive has no $f"
done
if [ "$kind" = windows ]; then
  for f in demo.exe demo-render.exe; do [ -f "$top/$f" ] || fail "the archive has no $f"; done
  ls "$top"/licences/* >/dev/null 2>&1 || fail "the archive has no licence texts"
  if unzip -l "$archive" | grep -qi 'ffmpeg\.exe'; then fail "the archive bundles ffmpeg.exe"; fi
  # Notepad of older Windows shows a file with bare LF line ends as one long line.
  lines=$(wc -l <"$top/README.txt")
  [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$top/README.txt")" = "$lines" ] ||
    fail "README.txt does not end every line with CRLF"
  # Stripped programs and DLLs with the data come to about 7 MB; unstripped ones to several times that.
  size=$(stat -c %s "$archive")
  [ "$size" -lt $((12 * 1024 * 1024)) ] || fail "the zip has $size bytes: are the programs stripped?"
  echo "$(basename "$archive"): $size bytes, $(unzip -Z1 "$archive" | grep -vc '/$') files"
  unzip -Z1 "$archive" | grep -v '/data/.' | grep -v '/$' | sed "s|^$(basename "$archive" .zip)/|  |"
fi

# From a working directory with no data/ of its own, the programs find the archive's.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "${run[@]}" --at 60000 --out frames >"$work/log" 2>&1) ||
  { cat "$work/log"; fail "demo-render from the archive failed"; }
[ -s "$work/elsewhere/frames/frame_60000.png" ] || fail "no frame written"
(cd "$src" && "$reference_build/demo-render" --at 60000 --out "$work/reference" >/dev/null 2>&1) ||
  fail "the build's own demo-render failed"
if [ "$kind" = linux ]; then
  cmp "$work/elsewhere/frames/frame_60000.png" "$work/reference/frame_60000.png" ||
    fail "the archive's frame differs from the build's"
else
  # Another zlib may pack the same pixels into other bytes: the pixels are compared (60000 ms
  # draws no GLU sphere, so every one of them is the Linux build's).
  "$src/tests/windows/frame_compare.py" "$work/elsewhere/frames/frame_60000.png" "$work/reference/frame_60000.png" ||
    fail "the archive's frame differs from the Linux build's"
fi
echo "ok: $(basename "$archive") unpacks and draws the build's frame"

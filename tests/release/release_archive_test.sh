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
  ls "$top"/licences/* >/dev/null 2>&1 || fail "the archive has no licence texts"
  if unzip -l "$archive" | grep -qi 'ffmpeg\.exe'; then fail "the archive bundles ffmpeg.exe"; fi
fi

# From a working directory with no data/ of its own, the programs find the archive's.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "${run[@]}" --at 60000 --out frames >"$work/log" 2>&1) ||
  { cat "$work/log"; fail "demo-render from the archive failed"; }
[ -s "$work/elsewhere/frames/frame_60000.png" ] || fail "no frame written"
(cd "$src" && "$reference_build/demo-render" --at 60000 --out "$work/reference" >/dev/null 2>&1) ||
  fail "the build's own demo-render failed"
cmp "$work/elsewhere/frames/frame_60000.png" "$work/reference/frame_60000.png" ||
  fail "the archive's frame differs from the build's"
echo "ok: $(basename "$archive") unpacks and draws the build's frame"

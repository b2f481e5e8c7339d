#!/usr/bin/env bash
# Renders the pictures of the show itself that the README shows: a strip of frames, one from
# each scene, cut to the band between the letterbox bars, and a short animated preview.
# Needs demo-render (built) and ffmpeg.   usage: tools/make_show_strip.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/make_show_strip.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
render="$build/demo-render"
[ -x "$render" ] || { echo "make_show_strip: no $render (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One instant per scene, where its picture is at its best.
times=(16000 31000 44000 60000 84000 101000 112500 118000)
(cd "$root" && "$render" --at "$(IFS=,; echo "${times[*]}")" --size 800x600 --out "$work" >/dev/null)

# Both are drawn at 800x600 (a video is 1920x1080 unless told): the band between the bars is rows
# 163..437 of that frame (130..350 of 480).
band="crop=800:274:0:163"
inputs=()
for t in "${times[@]}"; do inputs+=(-i "$work/frame_$t.png"); done
# Two rows of four frames, each shrunk to 400 pixels wide, a thin black gap between them.
filter=""
for i in "${!times[@]}"; do filter+="[$i:v]$band,scale=400:-1,pad=404:141:2:2[f$i];"; done
filter+="[f0][f1][f2][f3]hstack=4[top];[f4][f5][f6][f7]hstack=4[bottom];[top][bottom]vstack=2"
ffmpeg -v error -y "${inputs[@]}" -filter_complex "$filter" -frames:v 1 "$root/docs/show_strip.png"

# Four seconds of the greetings over the ribbon curves, 15 frames per second, 480 wide.
(cd "$root" && "$render" --video "$work/preview.mkv" --size 800x600 --lossless --fps 15 --from 52000 --to 56000 >/dev/null)
ffmpeg -v error -y -i "$work/preview.mkv" -an -vf "$band,scale=480:-1:flags=area" \
  -c:v libwebp_anim -loop 0 -quality 70 -compression_level 6 "$root/docs/show_preview.webp"
ls -l "$root/docs/show_strip.png" "$root/docs/show_preview.webp"

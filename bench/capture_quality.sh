#!/usr/bin/env bash
# Quality and cost of H.264 encodings of a stretch of the show, against its raw frames: for each
# preset and crf, the encoder's CPU time (user + system, so other load on the machine does not
# count), the file size, and PSNR and SSIM of the decoded video against the raw frames (RGB planes).
# usage (from the directory that holds data/, after a build):
#   bench/capture_quality.sh [build dir, default build] [from ms, default 45000] [seconds, default 20]
# Presets and crfs: PRESETS="medium:18 veryfast:17 ..." in the environment, or the list below.
set -eu
build=${1:-build}
from=${2:-45000}
seconds=${3:-20}
presets=${PRESETS:-"medium:18 fast:18 faster:18 veryfast:18 veryfast:17 veryfast:16 superfast:18 superfast:16 ultrafast:18 ultrafast:14"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/capture_bench" --raw "$work/raw.rgba" --from "$from" --seconds "$seconds" >/dev/null
raw=(-f rawvideo -pix_fmt rgba -s 800x600 -r 30 -i "$work/raw.rgba")
# The conversion and tags demo-render --video uses (BT.709, studio range).
colour=(-vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -colorspace bt709
        -color_primaries bt709 -color_trc bt709 -color_range tv)
echo "quality of x264 on ${seconds} s of the show from ${from} ms, 800x600 at 30 fps, against the raw frames"
printf "%-10s %4s %10s %10s %12s %10s\n" preset crf "cpu s" "size KB" "PSNR dB" "SSIM"
for entry in $presets; do
    preset=${entry%%:*}
    crf=${entry##*:}
    out="$work/$preset-$crf.mp4"
    cpu=$( { /usr/bin/time -f "%U %S" ffmpeg -hide_banner -loglevel error -nostdin -y "${raw[@]}" \
               -c:v libx264 -preset "$preset" -crf "$crf" "${colour[@]}" "$out" ; } 2>&1 | awk '{print $1 + $2}')
    scores=$(ffmpeg -hide_banner -nostdin -i "$out" "${raw[@]}" -lavfi \
        "[0:v]format=gbrp,split[d1][d2];[1:v]format=gbrp,split[r1][r2];[d1][r1]psnr;[d2][r2]ssim" -f null - 2>&1)
    psnr=$(echo "$scores" | sed -n 's/.*PSNR .*average:\([0-9.inf]*\).*/\1/p')
    ssim=$(echo "$scores" | sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p')
    printf "%-10s %4s %10s %10s %12s %10s\n" "$preset" "$crf" "$cpu" $(( $(stat -c %s "$out") / 1024 )) "$psnr" "$ssim"
done

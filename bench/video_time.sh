#!/usr/bin/env bash
# The time of a whole-show video (demo-render --video) at a size and frame rate, estimated from one
# stretch in each scene window, each stretch timed as a real capture (rendering, read-back, encoding
# through ffmpeg) and weighted by the length of its window. With two builds, each stretch is
# captured by both in turn, so that the machine's drift weighs on both alike.
#   bench/video_time.sh [--size WxH] [--fps N] [--seconds S] BUILD [BUILD2]
# Run from the repository root (it reads data/); needs ffmpeg.
set -euo pipefail
size=1920x1080 fps=60 seconds=1
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,7p' "$0"; exit 2; }
builds=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Scene windows (start, end) and the instant where each stretch starts.
windows=("0 25000 10000" "25000 38000 30000" "38000 49010 43000" "49010 77000 60000"
         "77000 89500 80000" "89500 110000 100000" "110000 115000 112000" "115000 122300 118000")
declare -A total
for b in "${builds[@]}"; do total[$b]=0; done
printf "%-8s" "stretch"; for b in "${builds[@]}"; do printf "  %22s" "${b: -22}"; done; echo
for w in "${windows[@]}"; do
  read -r start end from <<<"$w"
  to=$((from + seconds * 1000))
  printf "%-8s" "$from"
  for b in "${builds[@]}"; do
    t0=$(date +%s.%N)
    "$b/demo-render" --video "$work/v.mp4" --size "$size" --fps "$fps" --from "$from" --to "$to" \
      >/dev/null 2>"$work/log" || { cat "$work/log"; exit 1; }
    t1=$(date +%s.%N)
    per=$(echo "($t1 - $t0) / ($seconds * $fps)" | bc -l)
    total[$b]=$(echo "${total[$b]} + $per * ($end - $start) / 1000 * $fps" | bc -l)
    printf "  %16.3f s/frame" "$per"
  done
  echo
done
printf "%-8s" "show"
for b in "${builds[@]}"; do printf "  %17.1f minutes" "$(echo "${total[$b]} / 60" | bc -l)"; done
echo
if [ ${#builds[@]} -eq 2 ]; then
  printf "ratio (second / first): %.3f\n" "$(echo "${total[${builds[1]}]} / ${total[${builds[0]}]}" | bc -l)"
fi

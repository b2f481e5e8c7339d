#!/usr/bin/env bash
# The cost of cutting a render into parts, on one machine, one process after another:
#  1. a stretch at WxH rendered whole and as 4 and 16 parts: the sum of the parts' times against
#     the whole's, and each part's time before its first frame (start-up, encoder, playthrough);
#  2. the whole show cut into 16 parts: each part's time before its first frame, measured by
#     rendering the first frame of each part alone, and the model built from 1 and 2: the work of
#     16 parts against one whole render, and the wall time on M machines.
#
#   bench/render_parts.sh [--size WxH] [--fps N] [--from MS] [--to MS] [--parts "4 16"] [BUILD]
#
# Defaults: 3840x2160 at 60 fps, the stretch 61000 to 63000 ms (120 frames), build/.
set -euo pipefail
size=3840x2160 fps=60 from=61000 to=63000 counts="4 16" build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --to) to=$2; shift 2 ;;
    --parts) counts=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
render=$(realpath "$build/demo-render")
join=$root/scripts/render-join.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"
now() { date +%s.%N; }

# run FILE ARGS...: one demo-render; prints "wall cpu before startup encoder playthrough frames":
# its wall time, the CPU time of it and its encoder together (the work), and its figures before
# the first frame.
run() {
  local file=$1; shift
  local times
  times=$( { TIMEFORMAT='%R %U %S'; time "$render" --video "$file" "$@" >/dev/null 2>"$work/err"; } 2>&1 ) ||
    { cat "$work/err" >&2; return 1; }
  local line frames
  line=$(grep 'before the first frame:' "$work/err" | head -1)
  frames=$(sed -n 's/.*: \([0-9]*\) frames (.*/\1/p' "$work/err" | tail -1)
  echo "$times" | awk -v l="$line" -v f="$frames" '{
    n = split(l, w, /[ (),]+/)
    for (i = 1; i <= n; i++) {
      if (w[i] == "frame:") b = w[i + 1]
      if (w[i] == "start-up") u = w[i + 1]
      if (w[i] == "encoder") e = w[i + 1]
      if (w[i] == "playthrough") p = w[i + 4]
    }
    printf "%.2f %.2f %.2f %.2f %.2f %.2f %d\n", $1, $2 + $3, b, u, e, p, f }'
}

opts=(--size "$size" --fps "$fps" --from "$from" --to "$to")
echo "Stretch ${from} to ${to} ms at $size, $fps fps, one process after another ($(nproc) cores)"
r=$(run "$work/whole.mp4" "${opts[@]}" --part 1/1)
read -r whole_wall whole_cpu whole_before _ _ _ whole_frames <<<"$r"
per_frame=$(echo "scale=6; ($whole_wall - $whole_before) / $whole_frames" | bc)
per_frame_cpu=$(echo "scale=6; $whole_cpu / $whole_frames" | bc)
printf '%-6s %9s %9s %7s %9s %9s %7s  %s\n' parts "wall sum" whole extra "CPU sum" whole extra "before the first frame (s), fewest-most"
printf '%-6s %9.1f %9.1f %7s %9.1f %9.1f %7s  %s\n' 1 "$whole_wall" "$whole_wall" "" "$whole_cpu" "$whole_cpu" "" "$whole_before"
for n in $counts; do
  mkdir -p "$work/p$n.parts"
  sum=0 sum_cpu=0 befores=""
  for k in $(seq 1 "$n"); do
    r=$(run "$work/p$n.parts/part-$k-of-$n.mp4" "${opts[@]}" --part "$k/$n")
    read -r wall cpu before startup encoder playthrough _ <<<"$r"
    sum=$(echo "$sum + $wall" | bc)
    sum_cpu=$(echo "$sum_cpu + $cpu" | bc)
    befores+=" $before"
    detail[k]="$before (start-up $startup, encoder $encoder, playthrough $playthrough)"
  done
  t0=$(now)
  bash "$join" --video "$work/p$n.mp4" "${opts[@]}" --parts "$n" >/dev/null
  join_s=$(echo "$(now) - $t0" | bc)
  extra=$(echo "scale=1; 100 * ($sum - $whole_wall) / $whole_wall" | bc)
  extra_cpu=$(echo "scale=1; 100 * ($sum_cpu - $whole_cpu) / $whole_cpu" | bc)
  printf '%-6s %9.1f %9.1f %6s%% %9.1f %9.1f %6s%%  %s\n' "$n" "$sum" "$whole_wall" "$extra" "$sum_cpu" "$whole_cpu" "$extra_cpu" \
         "$(echo "$befores" | tr ' ' '\n' | sed '/^$/d' | sort -g | sed -n '1p;$p' | paste -sd- -) (the join: $(printf %.1f "$join_s") s)"
  for k in $(seq 1 "$n"); do echo "          part $k: ${detail[$k]}"; done
done

# The whole show in 16 parts: each part's cost before its first frame where it starts, from a
# render of that first frame alone (its CPU time less one frame's is what the part adds).
show_frames=$(( (122300 * fps + 999) / 1000 ))
echo
echo "The whole show ($show_frames frames at $size, $fps fps) as 16 parts: each part's first frame alone"
added_wall=0 added_cpu=0 first_wall=0 first_cpu=0
for k in $(seq 1 16); do
  first=$(( (k - 1) * show_frames / 16 ))
  ms=$(( first * 1000 / fps ))
  r=$(run "$work/show-part.mp4" --size "$size" --fps "$fps" --from "$ms" --to "$((ms + 1))" --part 1/1)
  read -r wall cpu before startup encoder playthrough _ <<<"$r"
  aw=$(echo "$wall - $per_frame" | bc) ac=$(echo "$cpu - $per_frame_cpu" | bc)
  added_wall=$(echo "$added_wall + $aw" | bc) added_cpu=$(echo "$added_cpu + $ac" | bc)
  [ "$k" != 1 ] || { first_wall=$aw first_cpu=$ac; }
  printf '  part %2d from %6.1f s: %5.2f s wall, %5.2f s CPU; before the first frame %5.2f s (start-up %s, encoder %s, playthrough %s)\n' \
         "$k" "$(echo "$ms / 1000" | bc -l)" "$wall" "$cpu" "$before" "$startup" "$encoder" "$playthrough"
done
echo "Model: a frame takes $(printf %.3f "$per_frame") s wall and $(printf %.3f "$per_frame_cpu") s CPU (the whole stretch above);"
echo "a part adds what its first frame alone costs beyond one frame (part 1's is the whole render's own start)."
for what in CPU wall; do
  if [ $what = CPU ]; then pf=$per_frame_cpu added=$added_cpu own=$first_cpu; else pf=$per_frame added=$added_wall own=$first_wall; fi
  work_whole=$(echo "$show_frames * $pf + $own" | bc -l)
  work_parts=$(echo "$show_frames * $pf + $added" | bc -l)
  printf '  %-4s one whole render: %.0f s; 16 parts: %.0f s (+%.1f %%)\n' "$what" "$work_whole" "$work_parts" \
         "$(echo "100 * ($work_parts - $work_whole) / $work_whole" | bc -l)"
done
# Wall time on M machines: each runs 16/M parts one after another (the largest share), then the join.
pf=$per_frame work_whole=$(echo "$show_frames * $per_frame + $first_wall" | bc -l)
for m in 1 4 8 16; do
  rounds=$(( (16 + m - 1) / m ))
  wall=$(echo "$rounds * ($show_frames / 16 * $pf + $added_wall / 16)" | bc -l)
  printf '  16 parts on %2d machine(s): about %.0f s wall plus the join (%.1f times sooner than one whole render)\n' "$m" "$wall" \
         "$(echo "$work_whole / $wall" | bc -l)"
done

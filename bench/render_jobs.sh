#!/usr/bin/env bash
# One machine used whole: a stretch of the show rendered once as one demo-render and once with
# --jobs (parts side by side, then joined, with every check), in turn, ROUNDS times; prints each
# wall time, the ratio, and the machine's load before each run (other work on it weighs on both).
#
#   bench/render_jobs.sh [--size WxH] [--fps N] [--from MS] [--to MS] [--jobs N|auto]
#                        [--cpus LIST] [--rounds R] [BUILD]
#
# Defaults: 1920x1080 at 60 fps, the whole show, --jobs auto, 1 round, build/. --cpus runs both
# under taskset -c LIST (0,1: a two-core machine; --jobs auto then sees two cores).
set -euo pipefail
size=1920x1080 fps=60 from=0 to="" jobs=auto cpus="" rounds=1 build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --fps) fps=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --to) to=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
render=$(realpath "$build/demo-render")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
opts=(--size "$size" --fps "$fps" --from "$from" ${to:+--to "$to"})
"${pin[@]}" "$render" --video "$work/check.mp4" "${opts[@]}" --check-options >/dev/null
cores=$("${pin[@]}" nproc)
echo "demo-render ${opts[*]}: one process against --jobs $jobs, on $cores cores${cpus:+ (taskset -c $cpus)} of $(nproc --all)"
timed() {  # OUT ARGS...: wall seconds of one render
  local out=$1; shift
  rm -rf "${work:?}/$out" "$work/${out%.*}.parts"
  local t0 t1
  t0=$(date +%s.%N)
  "${pin[@]}" "$render" --video "$work/$out" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
load() { cut -d' ' -f1 /proc/loadavg; }
printf '%-6s %12s %8s %12s %8s %8s  %s\n' round "one (s)" load "--jobs (s)" load ratio "--jobs took"
for r in $(seq 1 "$rounds"); do
  l1=$(load); one=$(timed one.mp4 "${opts[@]}")
  l2=$(load); many=$(timed jobs.mp4 "${opts[@]}" --jobs "$jobs")
  how=$(grep -o 'rendering [0-9]* of [0-9]* parts, [0-9]* at a time' "$work/err" || echo "the plain render (1 job)")
  printf '%-6s %12.1f %8s %12.1f %8s %7.2fx  %s\n' "$r" "$one" "$l1" "$many" "$l2" "$(echo "scale=3; $one / $many" | bc)" "$how"
done

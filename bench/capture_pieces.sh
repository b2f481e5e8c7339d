#!/usr/bin/env bash
# The capture ratio over the whole show at 800x600 and 30 fps, measured in pieces: for each 10 s
# piece, capture_bench renders it alone and captures it in two alternating rounds, and the times
# are summed over the pieces. A machine whose speed drifts over minutes then weighs on both sides
# alike, which one whole-show round of each (3 to 4 minutes apart) cannot promise. Each piece starts
# ffmpeg once (about 0.2 s of CPU), which a whole-show capture does only once.
# With two builds, each piece is measured with both, in alternating order, to compare them.
# usage (from the directory that holds data/, after a build):
#   bench/capture_pieces.sh [build dir, default build] [second build dir]
set -eu
builds=("${1:-build}")
[ $# -ge 2 ] && builds+=("$2")
declare -A render capture
for b in "${builds[@]}"; do render[$b]=0; capture[$b]=0; done
# Sums the render-only and capture times of the rounds of one capture_bench run.
piece() {
    "$1/bench/capture_bench" --from "$2" --seconds "$3" --rounds 2 |
        sed -n 's/^round .*render only \([0-9.]*\) s, capture \([0-9.]*\) s.*/\1 \2/p' |
        awk '{ r += $1; c += $2 } END { print r, c }'
}
n=0
for from in $(seq 0 10000 120000); do
    seconds=10
    [ "$from" = 120000 ] && seconds=2  # the show ends at 122.3 s
    order=("${builds[@]}")
    [ $((n % 2)) = 1 ] && [ ${#builds[@]} = 2 ] && order=("${builds[1]}" "${builds[0]}")
    n=$((n + 1))
    line="piece from $from ms:"
    for b in "${order[@]}"; do
        read -r r c < <(piece "$b" "$from" "$seconds")
        render[$b]=$(awk -v a="${render[$b]}" -v x="$r" 'BEGIN { print a + x }')
        capture[$b]=$(awk -v a="${capture[$b]}" -v x="$c" 'BEGIN { print a + x }')
        line="$line  $b $(awk -v r="$r" -v c="$c" 'BEGIN { printf "%.3f", c / r }')"
    done
    echo "$line"
done
for b in "${builds[@]}"; do
    awk -v b="$b" -v r="${render[$b]}" -v c="${capture[$b]}" \
        'BEGIN { printf "%s: whole show in pieces: render only %.1f s, capture %.1f s, ratio %.3f\n", b, r, c, c / r }'
done

#!/usr/bin/env bash
# Real playback: the whole show in an 800x600 window (demo --windowed) on a private X server, for
# each build in turn, printing each run's end-of-show summary line (frames drawn, average frame
# rate, median and 99th percentile frame time) and the p99/median ratio. With --rounds N, the
# builds take turns N times, so that the machine's drift weighs on all alike.
#   bench/playback.sh [--rounds N] BUILD [BUILD2 ...]
# Run from the repository root (it reads data/); needs Xvfb. Each run lasts the show's 122 s.
set -euo pipefail
rounds=1
if [ "${1:-}" = --rounds ]; then rounds=$2; shift 2; fi
[ $# -ge 1 ] || { sed -n '2,7p' "$0"; exit 2; }
WORK=$(mktemp -d)
XVFB_PID=0
trap '[ "$XVFB_PID" = 0 ] || kill "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "playback.sh: $*" >&2; exit 1; }
# shellcheck source=../tests/window/x_session.sh
. "$(dirname "$0")/../tests/window/x_session.sh"
start_xvfb
for round in $(seq 1 "$rounds"); do
  for build in "$@"; do
    [ -x "$build/demo" ] || fail "no $build/demo"
    "$build/demo" --windowed >"$WORK/out" 2>&1 || true
    line=$(grep 'frames drawn' "$WORK/out" | tail -n 1)
    [ -n "$line" ] || fail "$build/demo printed no summary: $(tail -n 3 "$WORK/out")"
    ratio=$(sed -E 's/.*median ([0-9.]+) ms, 99th percentile ([0-9.]+) ms.*/\2 \1/' <<<"$line" |
            awk '{printf "%.2f", $1 / $2}')
    echo "round $round  $build  (load $(cut -d' ' -f1 /proc/loadavg))"
    echo "  $line"
    echo "  p99/median $ratio"
  done
done

#!/usr/bin/env bash
# Flashes of the show's worst stretches, counted as WCAG 2.3.1 counts general flashes
# (tests/flash/count_flashes.py), in a lossless render of each, with and without
# --reduce-flashing. The default show keeps the flashing the scenes draw themselves, no worse
# than the show before its soundtrack was scored (3.5 in its worst second); with
# --reduce-flashing no second holds more than three flashes, no four seconds in a row hold two or
# more a second, no stretch flashes more than by default, and all together flash less.
#   flash_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd) build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; status=1; }
status=0 all_default=0 all_reduced=0
PY=/usr/bin/python3  # Debian's, with python3-numpy
[ -x "$PY" ] && "$PY" -c 'import numpy' 2>/dev/null || { echo "FAIL: needs Debian's python3 with numpy (scripts/deps.sh --all)" >&2; exit 1; }
# The stretches (ms): the ring tunnel, the cut into the particle cloud, the spikeball into the
# landscape (the worst seconds of the whole show, by default and with the option).
stretches="38100-43000 76000-79000 113500-121500"
printf '%-14s %-18s %6s %16s %14s\n' stretch mode flashes "worst second at" "run >= 2 (s)"
for stretch in $stretches; do
  from=${stretch%-*} to=${stretch#*-}
  for mode in default reduce-flashing; do
    extra=()
    [ "$mode" = reduce-flashing ] && extra=(--reduce-flashing)
    out="$work/$stretch-$mode.mkv"
    (cd "$src" && env -u DISPLAY "$build/demo-render" --video "$out" --lossless --size 800x600 --fps 60 \
       --from "$from" --to "$to" "${extra[@]}" >"$work/log" 2>&1) || { cat "$work/log"; fail "render $stretch $mode"; continue; }
    json=$("$PY" "$src/tests/flash/count_flashes.py" "$out" --json)
    read -r transitions worst at run < <("$PY" -c '
import json, sys
d = json.loads(sys.argv[1]); print(d["transitions"], d["worst"], d["worst_at"] or 0, d["longest_run_s"])' "$json")
    printf '%-14s %-18s %6.1f %14.2f s %14s\n' "$stretch" "$mode" "$worst" "$("$PY" -c "print($from / 1000 + $at)")" "$run"
    if [ "$mode" = default ]; then default=$transitions; all_default=$((all_default + transitions))
    else all_reduced=$((all_reduced + transitions)); fi
    if [ "$mode" = default ]; then
      "$PY" -c "import sys; sys.exit(0 if $worst <= 3.5 else 1)" || fail "$stretch: $worst flashes in a second by default, more than before"
    else
      "$PY" -c "import sys; sys.exit(0 if $worst <= 3.0 else 1)" || fail "$stretch: $worst flashes in a second with --reduce-flashing"
      [ "$run" -lt 4 ] || fail "$stretch: $run seconds in a row with two or more flashes with --reduce-flashing"
      [ "$transitions" -le "$default" ] || fail "$stretch: more flashes with --reduce-flashing than without"
    fi
  done
done
# Over the stretches together the option takes flashes away.
echo "changes of a quarter of the frame: $all_default by default, $all_reduced with --reduce-flashing"
[ "$all_reduced" -lt "$all_default" ] || fail "--reduce-flashing takes no flash away"
exit $status

#!/bin/bash
# usage: bench/row_limit_onoff.sh BUILD/demo-render WxH: frames at a dozen instants across every
# scene and card window, rendered with the row limit on and off (ZUV_FULL_FRAME=1), compared byte
# for byte.
r=$1; size=$2; t=5000,13500,30000,45500,53000,60000,70000,80000,95000,105000,112000,118000
d=$(mktemp -d)
"$r" --at "$t" --size "$size" --out "$d/on" >/dev/null 2>&1 || echo fail on
ZUV_FULL_FRAME=1 "$r" --at "$t" --size "$size" --out "$d/off" >/dev/null 2>&1 || echo fail off
same=0; n=0
for f in "$d"/on/*.png; do
  n=$((n+1))
  if cmp -s "$f" "$d/off/$(basename "$f")"; then same=$((same+1)); else echo "differs: $(basename "$f")"; fi
done
echo "$size: $same of $n identical on/off"; rm -rf "$d"

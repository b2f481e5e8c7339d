#!/usr/bin/env bash
# render-join.sh's checks: a good set joins; a set with a part missing, twice, cut short (fewer
# frames than its tags say, or a file cut off), unreadable, or made with other settings or another
# version is refused with exit status 1, every fault named by its part, and no video (nor a
# temporary file) left behind; --check lists the parts to render again.
# Usage: join_test.sh DEMO_RENDER   (from the source tree's root)
set -u
RENDER=$(realpath "$1")
JOIN=$PWD/scripts/render-join.sh
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ZUV_RENDER=$RENDER
# 1 s at 10 fps: 10 frames, 2 + 3 + 2 + 3 in 4 parts.
OPTS=(--size 320x240 --fps 10 --from 13000 --to 14000 --lossless)
mkdir -p "$W/v.parts"
for k in 1 2 3 4; do
  "$RENDER" --video "$W/v.parts/part-$k-of-4.mkv" "${OPTS[@]}" --part "$k/4" >/dev/null 2>&1 || fail "part $k: demo-render failed"
done
mkdir -p "$W/keep"
cp "$W"/v.parts/* "$W/keep/"

# join CASE WANT_STATUS [PART_FILE...]: runs the join into $W/v.mkv, its stderr in $W/err.
join() {
  local name=$1 want=$2; shift 2
  rm -f "$W/v.mkv"
  bash "$JOIN" --video "$W/v.mkv" "${OPTS[@]}" --parts 4 "$@" >"$W/out" 2>"$W/err"
  local got=$?
  [ $got = "$want" ] || fail "$name: exit $got, not $want: $(cat "$W/err")"
  if [ "$want" != 0 ]; then
    [ ! -e "$W/v.mkv" ] || fail "$name: a refused set left $W/v.mkv"
  fi
  if compgen -G "$W/.join-*" >/dev/null; then fail "$name: a temporary file was left"; fi
}
expect_message() {  # CASE REGEX
  grep -Eq "$2" "$W/err" || fail "$1: no message matching '$2': $(cat "$W/err")"
}
restore() { rm -rf "$W/v.parts"; mkdir "$W/v.parts"; cp "$W"/keep/* "$W/v.parts/"; }

join good 0
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$W/v.mkv")
[ "$frames" = 10 ] || fail "good: the joined video has $frames frames, not 10"

# Missing.
rm "$W/v.parts/part-3-of-4.mkv"
join missing 1
expect_message missing 'part 3 is missing'
[ "$(bash "$JOIN" --video "$W/v.mkv" "${OPTS[@]}" --parts 4 --check 2>/dev/null)" = 3 ] || fail "missing: --check does not list part 3 alone"
restore

# Twice: part 2 under another name as well.
cp "$W/v.parts/part-2-of-4.mkv" "$W/copy-of-2.mkv"
join twice 1 "$W"/v.parts/part-{1,2,3,4}-of-4.mkv "$W/copy-of-2.mkv"
expect_message twice "part 2 is there twice"

# Cut short: a valid file that holds 1 of part 1's 2 frames, with its tags (as a render stopped
# early leaves it), and part 4 cut off in the middle of the file.
ffmpeg -v error -y -i "$W/keep/part-1-of-4.mkv" -frames:v 1 -c copy "$W/v.parts/part-1-of-4.mkv"
head -c "$(($(stat -c %s "$W/keep/part-4-of-4.mkv") / 2))" "$W/keep/part-4-of-4.mkv" >"$W/v.parts/part-4-of-4.mkv"
join short 1
expect_message short 'part 1 .* cut short: 1 of 2 frames'
expect_message short 'part 4 .*(cut short|unreadable)|part 4 is missing'
[ "$(bash "$JOIN" --video "$W/v.mkv" "${OPTS[@]}" --parts 4 --check 2>/dev/null | tr '\n' ' ')" = "1 4 " ] ||
  fail "short: --check does not list parts 1 and 4"
restore

# Not a part at all, and a file that is no video.
ffmpeg -v error -y -i "$W/keep/part-2-of-4.mkv" -map_metadata -1 -c copy "$W/v.parts/part-2-of-4.mkv"
echo "not a video" >"$W/v.parts/part-3-of-4.mkv"
join untagged 1
expect_message untagged 'part-2-of-4.mkv: not a part of a render'
expect_message untagged 'part-3-of-4.mkv: unreadable'
expect_message untagged 'part 2 is missing'
restore

# Other settings: another size, and another program version.
"$RENDER" --video "$W/v.parts/part-4-of-4.mkv" --size 400x300 --fps 10 --from 13000 --to 14000 --lossless --part 4/4 >/dev/null 2>&1
ffmpeg -v error -y -i "$W/keep/part-2-of-4.mkv" -c copy -metadata zuv_version=0.9 "$W/v.parts/part-2-of-4.mkv"
join settings 1
expect_message settings 'part 4 .* other settings: size 400x300 \(not 320x240\)'
expect_message settings 'part 2 .* other settings: version 0.9'
# The same parts asked for as H.264 or at 30 fps: every part at fault.
restore
bash "$JOIN" --video "$W/v.mp4" --size 320x240 --fps 10 --from 13000 --to 14000 --parts 4 "$W"/v.parts/* >/dev/null 2>"$W/err" &&
  fail "lossless parts joined as H.264"
[ "$(grep -c "codec 'ffv1" "$W/err")" = 4 ] || fail "codec: not every part named: $(cat "$W/err")"
[ ! -e "$W/v.mp4" ] || fail "codec: a refused set left a video"

# A join that succeeds replaces an older video only when it is complete.
echo old >"$W/v.mkv"
bash "$JOIN" --video "$W/v.mkv" "${OPTS[@]}" --parts 4 >/dev/null 2>&1 || fail "rejoin failed"
[ "$(head -c 3 "$W/v.mkv")" != old ] || fail "rejoin: the old video stayed"

[ $failures -eq 0 ] || exit 1
echo "PASS: render-join.sh joins a good set and refuses missing, duplicate, cut-short, unreadable and mismatched parts by name"

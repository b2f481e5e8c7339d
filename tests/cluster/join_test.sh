#!/usr/bin/env bash
# demo-render's check of a set of parts and its join, attacked: a good set joins into the same
# pictures as one render; a part that is missing, truncated, forged (a test pattern carrying a
# real part's tags), foreign (another part retagged), of another size, codec, frame rate or pixel
# format, with an extra stream or its streams in another order, damaged, a FIFO, a symbolic link,
# or made with another version is named by --check-parts (which lists it to render again) and
# refused by --join (exit 1), which leaves the previous video as it was and no temporary file.
# A join with no track refuses unless --no-sound; render-join.sh is demo-render --join.
# Usage: join_test.sh DEMO_RENDER   (from the source tree's root)
set -u
RENDER=$(realpath "$1")
JOIN=$PWD/scripts/render-join.sh
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export ZUV_RENDER=$RENDER
# 1 s at 10 fps: 10 frames, 2 + 3 + 2 + 3 in 4 parts, H.264 in MP4 as a farm makes them.
OPTS=(--size 320x240 --fps 10 --from 13000 --to 14000)
SET=(--video "$W/v.mp4" "${OPTS[@]}" --parts 4)
for k in 1 2 3 4; do
  "$RENDER" "${SET[@]}" --part "$k" >/dev/null 2>"$W/err" || fail "part $k: demo-render failed: $(cat "$W/err")"
done
mkdir -p "$W/keep"
cp "$W"/v.parts/part-* "$W/keep/"
# Part 2 drawn with --reduce-flashing, for a set drawn without it.
"$RENDER" --video "$W/r.mp4" "${OPTS[@]}" --parts 4 --part 2 --reduce-flashing >/dev/null 2>"$W/err" ||
  fail "reduced part 2: demo-render failed: $(cat "$W/err")"
cp "$W/r.parts/part-2-of-4.mp4" "$W/reduced-part-2.mp4"
P=$W/v.parts
restore() { rm -rf "$P"; mkdir "$P"; cp "$W"/keep/* "$P/"; }

# The good set, joined: the parts' pictures in order, frame for frame, with the frame count and
# timestamps of one render of the stretch.
"$RENDER" "${SET[@]}" --join >"$W/out" 2>"$W/err" || fail "good: exit $?: $(cat "$W/err")"
grep -q "joined from 4 parts" "$W/out" || fail "good: no summary: $(cat "$W/out")"
"$RENDER" --video "$W/whole.mp4" "${OPTS[@]}" >/dev/null 2>&1 || fail "the whole render failed"
pictures() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }'; }
[ "$(pictures "$W/v.mp4" | wc -l)" = 10 ] || fail "good: the joined video does not hold 10 frames"
cmp -s <(pictures "$W/v.mp4") <(for k in 1 2 3 4; do pictures "$P/part-$k-of-4.mp4"; done) ||
  fail "good: the joined pictures differ from the parts'"
stamps() { ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 "$1"; }
cmp -s <(stamps "$W/v.mp4") <(stamps "$W/whole.mp4") || fail "good: the joined timestamps differ from one render's"
[ "$("$RENDER" "${SET[@]}" --check-parts 2>"$W/err")" = "" ] || fail "good: --check-parts lists parts: $(cat "$W/err")"
cp "$W/v.mp4" "$W/previous.mp4"

# Part 2 made otherwise, each from a good part; $W/p2 is the good part 2, T its tags.
p2=$W/keep/part-2-of-4.mp4
tags=(-map_metadata 1 -movflags +faststart+use_metadata_tags)
h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv)
forge() {  # OUTPUT INPUT_ARGS... : a stream made by ffmpeg from the inputs, carrying part 2's tags
  local out=$1; shift
  ffmpeg -v error -y "$@" "${tags[@]}" "$out" || fail "cannot forge $out"
}
pattern=(-f lavfi -i testsrc=size=320x240:rate=10 -i "$p2" -map 0:v -frames:v 3)
attack() {  # NAME: the mutation of part 2 (or 3) for the case
  case "$1" in
    missing) rm "$P/part-3-of-4.mp4" ;;
    truncated-100) head -c -100 "$p2" >"$P/part-2-of-4.mp4" ;;
    truncated-5000) head -c -5000 "$p2" >"$P/part-2-of-4.mp4" ;;
    short) ffmpeg -v error -y -i "$p2" -frames:v 2 -c copy "${tags[@]:2}" "$P/part-2-of-4.mp4" ;;
    forged) forge "$P/part-2-of-4.mp4" "${pattern[@]}" "${h264[@]}" -r 10 ;;
    foreign) ffmpeg -v error -y -i "$W/keep/part-4-of-4.mp4" -c copy -metadata zuv_part=2/4 -metadata zuv_frames=132-135 \
               -movflags +faststart+use_metadata_tags "$P/part-2-of-4.mp4" ;;
    other-size) forge "$P/part-2-of-4.mp4" -f lavfi -i testsrc=size=640x480:rate=10 -i "$p2" -map 0:v -frames:v 3 "${h264[@]}" ;;
    other-codec) forge "$P/part-2-of-4.mp4" "${pattern[@]}" -c:v mpeg4 -pix_fmt yuv420p ;;
    other-rate) forge "$P/part-2-of-4.mp4" -f lavfi -i testsrc=size=320x240:rate=60 -i "$p2" -map 0:v -frames:v 3 "${h264[@]}" ;;
    other-pixels) forge "$P/part-2-of-4.mp4" "${pattern[@]}" "${h264[@]/yuv420p/yuv444p}" ;;
    extra-stream) forge "$P/part-2-of-4.mp4" -i "$p2" -i "$p2" -map 0:v -map 1:v -c copy ;;
    audio-first) forge "$P/part-2-of-4.mp4" -f lavfi -t 0.3 -i anullsrc -i "$p2" -map 0:a -map 1:v -c:v copy -c:a aac ;;
    damaged) cp "$p2" "$P/part-2-of-4.mp4"
             size=$(stat -c %s "$p2")
             # Garbage over the middle of the picture data, the file's length and index kept.
             head -c 4000 /dev/urandom | dd of="$P/part-2-of-4.mp4" bs=1 seek=$((size / 2)) conv=notrunc status=none ;;
    fifo) rm "$P/part-2-of-4.mp4"; mkfifo "$P/part-2-of-4.mp4" ;;
    symlink) rm "$P/part-2-of-4.mp4"; ln -s "$p2" "$P/part-2-of-4.mp4" ;;
    reduced) cp "$W/reduced-part-2.mp4" "$P/part-2-of-4.mp4" ;;
    other-version) ffmpeg -v error -y -i "$p2" -c copy -map_metadata 0 -metadata zuv_version=0.9 \
                     -movflags +faststart+use_metadata_tags "$P/part-2-of-4.mp4" ;;
  esac
}
# CASE  PART  MESSAGE (what --check-parts and --join say of it)
cases=(
  "missing        3 part 3 is missing"
  "truncated-100  2 part 2 .* (is damaged|is unreadable|is cut short)"
  "truncated-5000 2 part 2 .* (is damaged|is unreadable|is cut short)"
  "short          2 part 2 .* is cut short: 2 of 3 frames"
  "forged         2 part 2 .* does not hold the pictures it was made with"
  "foreign        2 part 2 .* does not hold the pictures it was made with"
  "other-size     2 part 2 .* picture 640x480 \(not 320x240\)"
  "other-codec    2 part 2 .* codec mpeg4 \(not h264\)"
  "other-rate     2 part 2 .* frame rate 60/1 \(not 10/1\)"
  "other-pixels   2 part 2 .* pixel format yuv444p \(not yuv420p\)"
  "extra-stream   2 part 2 .* holds 2 streams \(video, video\)"
  "audio-first    2 part 2 .* holds 2 streams \(audio, video\)"
  "damaged        2 part 2 .* (is damaged|does not hold the pictures)"
  "fifo           2 part 2 .* is a FIFO, not a regular file; not opened"
  "symlink        2 part 2 .* is a symbolic link, not a regular file; not opened"
  "other-version  2 part 2 .* other settings: version 0.9 \(not "
  "reduced        2 part 2 .* other settings: flashing reduced \(not default\)"
)
for c in "${cases[@]}"; do
  read -r name part message <<<"$c"
  restore
  attack "$name"
  list=$(timeout 60 "$RENDER" "${SET[@]}" --check-parts 2>"$W/err"); got=$?
  [ $got = 0 ] || fail "$name: --check-parts exit $got: $(cat "$W/err")"
  [ "$list" = "$part" ] || fail "$name: --check-parts lists '${list//$'\n'/ }', not $part: $(cat "$W/err")"
  grep -Eq "$message" "$W/err" || fail "$name: --check-parts says: $(cat "$W/err")"
  timeout 60 "$RENDER" "${SET[@]}" --join >/dev/null 2>"$W/err"; got=$?
  [ $got = 1 ] || fail "$name: --join exit $got, not 1: $(cat "$W/err")"
  grep -Eq "$message" "$W/err" || fail "$name: --join says: $(cat "$W/err")"
  grep -q "the parts do not make the video; .*v.mp4 not written" "$W/err" || fail "$name: no refusal: $(cat "$W/err")"
  cmp -s "$W/v.mp4" "$W/previous.mp4" || fail "$name: the previous video was changed"
  left=$(find "$W" "$P" -mindepth 1 -maxdepth 1 -name '*zuv-tmp*' -printf '%f\n')
  [ -z "$left" ] || fail "$name: temporary files left: $left"
  echo "refused: $name: $(grep -E "$message" "$W/err" | head -1 | sed "s|$P/||")"
done
restore

# The track: a join whose data/ has no track refuses (no silence laid in its place); render-join.sh
# is the same join, and its --check the same check.
mkdir -p "$W/alone/data" && cp "$RENDER" "$W/alone/demo-render"
for d in "$PWD"/data/*; do [ "$(basename "$d")" = music ] || ln -s "$d" "$W/alone/data/"; done
(cd "$W/alone" && ./demo-render "${SET[@]}" --join >/dev/null 2>"$W/err"); got=$?
[ $got = 1 ] || fail "no track: the join exit $got, not 1"
# (A data/ without its track is not the show's, so the program refuses it naming what it lacks.)
grep -Eq "track .* is not there; --no-sound|data lacks music/track.mp3" "$W/err" || fail "no track: message: $(cat "$W/err")"
cmp -s "$W/v.mp4" "$W/previous.mp4" || fail "no track: the previous video was changed"
bash "$JOIN" "${SET[@]}" >/dev/null 2>"$W/err" || fail "render-join.sh: $(cat "$W/err")"
[ "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$W/v.mp4")" = mp3 ] ||
  fail "render-join.sh: the soundtrack is not the track's MP3"
rm "$P/part-4-of-4.mp4"
[ "$(bash "$JOIN" "${SET[@]}" --check 2>/dev/null)" = 4 ] || fail "render-join.sh --check does not list part 4"
# Parts made without the track do not join with it, and the other way round.
restore
"$RENDER" "${SET[@]}" --no-sound --join >/dev/null 2>"$W/err" && fail "--no-sound joined parts made with the track"
grep -q "other settings: track" "$W/err" || fail "--no-sound: message: $(cat "$W/err")"

# Options demo-render refuses are refused by the farm commands before anything is submitted,
# in demo-render's words and with its exit status.
echo 1/127.0.0.1 >"$W/hosts"
for bad in "--size 0x0" "--size 1x1" "--size 99999x99999" "--from 200000" "--fps 0" "--to 300 --fps 10"; do
  for cmd in render-slurm.sh render-ssh.sh; do
    extra=()
    [ $cmd = render-ssh.sh ] && extra=(--sshloginfile "$W/hosts")
    # shellcheck disable=SC2086
    bash "scripts/$cmd" "${extra[@]}" --video "$W/o.mp4" $bad --parts 4 >/dev/null 2>"$W/err"; got=$?
    [ $got = 2 ] || fail "$cmd $bad: exit $got, not 2: $(cat "$W/err")"
    grep -q "^demo-render: " "$W/err" || fail "$cmd $bad: not demo-render's message: $(cat "$W/err")"
    [ ! -e "$W/o.parts" ] || fail "$cmd $bad: a folder of parts was made"
  done
done

[ $failures -eq 0 ] || exit 1
echo "PASS: demo-render --join joins a good set into its parts' pictures and refuses ${#cases[@]} kinds of bad part by name, keeping the previous video"

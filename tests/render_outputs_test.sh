#!/usr/bin/env bash
# Outputs are never left broken: on a full disk (a small tmpfs mounted here) demo-render --video
# and --join exit 1 and the previous video stays as it was, with no temporary file left; a run
# killed outright leaves a temporary file that the next run of the same video removes; --jobs N
# renders parts side by side and joins them into the same frames and samples as one render
# (--lossless), a part that hangs is stopped and tried again, and a second --jobs run of the same
# video at once is refused by name.
# Usage: render_outputs_test.sh DEMO_RENDER   (root, for the tmpfs; exit 77 where it cannot mount)
set -u
RENDER=$(realpath "$1")
W=$(mktemp -d)
FULL=$W/full
mkdir -p "$FULL"
mounted=0
trap '[ $mounted = 1 ] && umount "$FULL"; rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
no_temporaries() {  # CASE FOLDER...
  local left
  left=$(find "${@:2}" -name '*zuv-tmp*' 2>/dev/null)
  [ -z "$left" ] || fail "$1: temporary files left: $left"
}
OPTS=(--size 320x240 --fps 10 --from 13000 --to 14000 --lossless)   # 10 frames, about 680 kB

if mount -t tmpfs -o size=1600k zuv-full "$FULL" 2>"$W/err"; then
  mounted=1
  # A previous good video, then a disk with 150 kB left.
  "$RENDER" --video "$FULL/v.mkv" "${OPTS[@]/14000/13200}" >/dev/null 2>&1 || fail "the small video failed"
  for k in 1 2 3 4; do "$RENDER" --video "$FULL/v.mkv" "${OPTS[@]}" --parts 4 --part $k >/dev/null 2>&1 || fail "part $k failed"; done
  cp "$FULL/v.mkv" "$W/previous.mkv"
  free=$(df -k --output=avail "$FULL" | tail -1)
  head -c $(((free - 150) * 1024)) /dev/zero >"$FULL/filler" 2>/dev/null
  echo "== the disk: $(df -k --output=avail "$FULL" | tail -1) kB left"
  "$RENDER" --video "$FULL/v.mkv" "${OPTS[@]}" >/dev/null 2>"$W/err"; got=$?
  [ $got = 1 ] || fail "--video on a full disk: exit $got, not 1"
  grep -q "v.mkv not written" "$W/err" || fail "--video on a full disk: message: $(cat "$W/err")"
  echo "   --video: $(grep 'not written' "$W/err" | head -1 | cut -c1-200)"
  cmp -s "$FULL/v.mkv" "$W/previous.mkv" || fail "--video on a full disk changed the previous video"
  no_temporaries "--video on a full disk" "$FULL"
  "$RENDER" --video "$FULL/v.mkv" "${OPTS[@]}" --parts 4 --join >/dev/null 2>"$W/err"; got=$?
  [ $got = 1 ] || fail "--join on a full disk: exit $got, not 1"
  grep -q "v.mkv not written" "$W/err" || fail "--join on a full disk: message: $(cat "$W/err")"
  echo "   --join: $(grep 'not written' "$W/err" | head -1 | cut -c1-200)"
  cmp -s "$FULL/v.mkv" "$W/previous.mkv" || fail "--join on a full disk changed the previous video"
  no_temporaries "--join on a full disk" "$FULL"
  umount "$FULL" && mounted=0
else
  echo "SKIP: cannot mount a tmpfs here ($(cat "$W/err")): the full-disk cases are left out"
  skipped=1
fi

# Killed outright while encoding: the previous video stays; the next run removes what was left.
"$RENDER" --video "$W/k.mkv" "${OPTS[@]/14000/13200}" >/dev/null 2>&1 || fail "the small video failed"
cp "$W/k.mkv" "$W/previous-k.mkv"
"$RENDER" --video "$W/k.mkv" --size 320x240 --fps 10 --lossless >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 300); do [ -n "$(find "$W" -maxdepth 1 -name '.k.mkv.zuv-tmp*')" ] && break; sleep 0.1; done
sleep 1
kill -9 $pid; wait $pid 2>/dev/null
cmp -s "$W/k.mkv" "$W/previous-k.mkv" || fail "killed: the previous video was changed"
[ -n "$(find "$W" -maxdepth 1 -name '.k.mkv.zuv-tmp*')" ] || fail "killed: no temporary file to clean up (the test did not kill it while encoding)"
"$RENDER" --video "$W/k.mkv" "${OPTS[@]}" >/dev/null 2>"$W/err" || fail "after the kill: $(cat "$W/err")"
grep -q "removed .*\.k\.mkv\.zuv-tmp.*left by a run that was killed" "$W/err" || fail "after the kill: nothing said of the file left"
no_temporaries "after the kill" "$W"

# --jobs: the same frames and samples as one render.
"$RENDER" --video "$W/whole.mkv" "${OPTS[@]}" >/dev/null 2>&1 || fail "the whole render failed"
"$RENDER" --video "$W/jobs.mkv" "${OPTS[@]}" --jobs 3 >/dev/null 2>"$W/err" || fail "--jobs 3: $(cat "$W/err")"
grep -q "rendering 6 of 6 parts, 3 at a time" "$W/err" || fail "--jobs 3: not 6 parts 3 at a time: $(cat "$W/err")"
for m in v a; do
  cmp -s <(ffmpeg -v error -i "$W/whole.mkv" -map 0:$m -f framemd5 - | grep -v '^#') \
         <(ffmpeg -v error -i "$W/jobs.mkv" -map 0:$m -f framemd5 - | grep -v '^#') ||
    fail "--jobs 3: stream $m differs from one render's"
done
# Two --jobs runs of one video at once: the second says what is running and exits 1.
rm -rf "$W/jobs.parts" "$W/jobs.mkv"
"$RENDER" --video "$W/jobs.mkv" --size 320x240 --fps 10 --from 13000 --to 16000 --lossless --jobs 2 >/dev/null 2>"$W/err1" &
first=$!
for _ in $(seq 1 100); do [ -s "$W/jobs.parts/.run.lock" ] && break; sleep 0.1; done
"$RENDER" --video "$W/jobs.mkv" --size 320x240 --fps 10 --from 13000 --to 16000 --lossless --jobs 2 >/dev/null 2>"$W/err2"; got=$?
wait $first || fail "the first --jobs run failed: $(cat "$W/err1")"
[ $got = 1 ] || fail "the second --jobs run: exit $got, not 1"
grep -q "jobs.mkv is already being rendered (demo-render --jobs, process $first)" "$W/err2" ||
  fail "the second --jobs run: message: $(cat "$W/err2")"

# A part that makes no progress (stopped by SIGSTOP, as a hung machine) is stopped after
# --stall-timeout and tried again; the video is still the whole.
rm -rf "$W/stall.mkv" "$W/stall.parts"
"$RENDER" --video "$W/stall.mkv" "${OPTS[@]}" --jobs 2 --stall-timeout 10 >/dev/null 2>"$W/err" &
parent=$!
child=""
for _ in $(seq 1 200); do child=$(pgrep -P $parent -x demo-render | head -1); [ -n "$child" ] && break; sleep 0.05; done
[ -n "$child" ] && kill -STOP "$child"
wait $parent || fail "--stall-timeout: exit $?: $(cat "$W/err")"
grep -Eq "part [0-9] showed no progress for 10 s and was stopped \(try 1 of 3" "$W/err" || fail "--stall-timeout: not reported: $(cat "$W/err")"
cmp -s <(ffmpeg -v error -i "$W/whole.mkv" -map 0:v -f framemd5 - | grep -v '^#') \
       <(ffmpeg -v error -i "$W/stall.mkv" -map 0:v -f framemd5 - | grep -v '^#') || fail "--stall-timeout: the video differs"

[ $failures -eq 0 ] || exit 1
[ "${skipped:-0}" = 0 ] || exit 77
echo "PASS: a full disk and a kill leave the previous video, --jobs equals one render, a second run is refused"

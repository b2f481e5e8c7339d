#!/usr/bin/env bash
# One render spread over an engine, against one whole render of the same stretch:
#   slurm  a one-node Slurm cluster started here; render-slurm.sh from the Linux release archive
#          unpacked elsewhere
#   ssh    an sshd on 127.0.0.1 and 127.0.0.2 started here; render-ssh.sh from the build tree,
#          which sends the archive it packs to each host
# --lossless parts joined decode to the same frames and sound samples as the whole (framemd5);
# H.264 parts joined have the whole's frame count and timestamps, decode without an error and
# every frame is within 45 dB PSNR of the whole's. A part killed while it runs (scancel of one
# array task; a host that dies) is reported, the join refuses the set naming the part, and the
# same command again renders that part alone and joins. A video named with spaces, quotes, $(...),
# %, a backslash, a tab, a newline and a non-ASCII letter, under the C locale, is rendered and
# nothing in its name is run (through Slurm's /bin/sh jobs, and over ssh to a host whose shell is
# sh). Slurm: two runs of one video at once end in one good video, the other refused by name.
# ssh: a new archive under the same name is used, and a file in the host's login folder survives.
# Usage: engine_test.sh slurm|ssh DEMO_RENDER BUILD_DIR   (from the source tree's root)
set -u
engine=$1
RENDER=$(realpath "$2")
BUILD=$(realpath "$3")
SRC=$PWD
W=$(mktemp -d)
CLUSTER=$W/cluster
mkdir -p "$CLUSTER"
. "$SRC/tests/cluster/cluster_env.sh"
trap 'cluster_stop; rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "== $*"; }

# Short stretches across a scene's beat; H.264 at a size where the encoder's keyframes at the
# part borders stay well above 45 dB (at 320x240 they came within 1 dB of it).
L_OPTS=(--size 320x240 --fps 30 --from 13000 --to 14000 --lossless)   # 30 frames
H_OPTS=(--size 640x480 --fps 30 --from 13000 --to 15000)              # 60 frames, 15 a part

# The whole renders to compare with.
"$RENDER" --video "$W/whole.mkv" "${L_OPTS[@]}" >/dev/null 2>&1 || fail "the whole lossless render failed"
"$RENDER" --video "$W/whole.mp4" "${H_OPTS[@]}" >/dev/null 2>&1 || fail "the whole H.264 render failed"

framemd5() { ffmpeg -v error -i "$1" -map "0:$2" -f framemd5 - | grep -v '^#'; }
same_as_lossless_whole() {  # FILE
  local m
  for m in v a; do
    framemd5 "$W/whole.mkv" $m >"$W/whole.$m.md5"
    framemd5 "$1" $m >"$W/joined.$m.md5"
    if cmp -s "$W/whole.$m.md5" "$W/joined.$m.md5"; then
      note "$(basename "$1"): framemd5 of the $( [ $m = v ] && echo video || echo sound) equal to the whole's ($(wc -l <"$W/whole.$m.md5") packets)"
    else
      fail "$(basename "$1"): framemd5 of stream $m differs from the whole render's"
    fi
  done
}
like_h264_whole() {  # FILE
  local f=$1 min
  for v in "$W/whole.mp4" "$f"; do
    ffprobe -v error -select_streams v -show_entries packet=pts_time,duration_time -of csv=p=0 "$v" >"$v.ts"
  done
  [ "$(wc -l <"$f.ts")" = 60 ] || fail "$(basename "$f"): $(wc -l <"$f.ts") frames, not 60"
  cmp -s "$W/whole.mp4.ts" "$f.ts" || fail "$(basename "$f"): timestamps differ from the whole render's"
  ffmpeg -v error -xerror -i "$f" -f null - 2>"$W/decode.err" && [ ! -s "$W/decode.err" ] ||
    fail "$(basename "$f"): decoding it gave errors: $(head -3 "$W/decode.err")"
  ffmpeg -v error -i "$f" -i "$W/whole.mp4" -lavfi "[0:v][1:v]psnr=stats_file=$W/psnr.txt" -f null - ||
    fail "$(basename "$f"): PSNR failed"
  min=$(awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) { split($i, a, ":"); print a[2] } }' "$W/psnr.txt" | sort -g | head -1)
  awk -v m="$min" 'BEGIN { exit !(m == "inf" || m >= 45) }' || fail "$(basename "$f"): a frame at $min dB PSNR against the whole's"
  [ "$(framemd5 "$f" a | md5sum)" = "$(framemd5 "$W/whole.mp4" a | md5sum)" ] || fail "$(basename "$f"): the sound differs from the whole's"
  note "$(basename "$f"): 60 frames, timestamps equal to the whole's, decodes without errors, lowest PSNR per frame $min dB, sound equal"
}

# A name a careless or hostile user might give; $(...) would leave PWNED_by_name if it were run.
NASTY=$(printf "sh ow 'q\" \$(touch PWNED_by_name)\t%%a%%x\\\\ é\nz.mkv")
nothing_run() {  # CASE FOLDER...
  local found
  found=$(find "${@:2}" "$HOME" -maxdepth 3 -name 'PWNED_by_name' 2>/dev/null)
  [ -z "$found" ] || { fail "$1: the name ran a command: $found"; xargs -d '\n' rm -f <<<"$found"; }
}

if [ "$engine" = slurm ]; then
  slurm_start || { echo "FAIL: the Slurm cluster did not start"; exit 1; }
  # From the release archive, unpacked elsewhere and run from a third folder.
  archive=$(bash "$SRC/scripts/release.sh" --linux-only --linux-build "$BUILD" --out "$W/dist" | tail -1)
  mkdir "$W/unpacked" && tar -C "$W/unpacked" -xzf "$archive"
  CMD=$W/unpacked/$(basename "$archive" .tar.gz)/render-slurm.sh
  [ -x "$CMD" ] || fail "the archive has no render-slurm.sh"
  mkdir -p "$W/shared" && cd "$W/shared" || exit 1

  note "lossless, 4 parts"
  "$CMD" --video l.mkv "${L_OPTS[@]}" --parts 4 --wait >"$W/out" 2>&1 || fail "lossless: exit $?: $(cat "$W/out")"
  cat "$W/out"
  grep -q "array tasks 1-4 " "$W/out" || fail "lossless: not every part submitted"
  grep -q "^demo-render: part 3 of 4: frames 405 to 411" l.parts/logs/part-3-of-4.log || fail "lossless: part 3's log: $(cat l.parts/logs/part-3-of-4.log)"
  grep -q "s of 122.3 s" l.parts/logs/part-3-of-4.log || fail "lossless: no progress in part 3's log"
  same_as_lossless_whole l.mkv

  note "a name with quotes, \$(...), %, a tab, a newline and é, under the C locale"
  LC_ALL=C "$CMD" --video "$NASTY" "${L_OPTS[@]}" --parts 2 --wait >"$W/out" 2>&1 || fail "name: exit $?: $(cat "$W/out")"
  cat "$W/out"
  same_as_lossless_whole "$PWD/$NASTY"
  nothing_run "name" "$W"

  note "two runs of one video at once"
  "$CMD" --video two.mkv "${L_OPTS[@]}" --parts 4 --wait >"$W/out1" 2>&1 &
  first=$!
  "$CMD" --video two.mkv "${L_OPTS[@]}" --parts 4 --wait >"$W/out2" 2>&1 &
  second=$!
  wait $first; s1=$?
  wait $second; s2=$?
  sed 's/^/   first: /' "$W/out1"; sed 's/^/   second: /' "$W/out2"
  if [ $s1 = 0 ] && [ $s2 = 0 ]; then note "both ended well"
  elif [ $s1 = 0 ] || [ $s2 = 0 ]; then
    grep -Eq "two.mkv is already being rendered" "$W/out1" "$W/out2" || fail "two runs: the refusal does not say why"
  else fail "two runs: neither ended well"
  fi
  same_as_lossless_whole "$PWD/two.mkv"
  # Once the first run has returned, its jobs queued: the second lists them and exits 1.
  rm -rf two.mkv two.parts
  "$CMD" --video two.mkv "${L_OPTS[@]}" --parts 4 >"$W/out1" 2>&1 || fail "queued run: exit $?: $(cat "$W/out1")"
  "$CMD" --video two.mkv "${L_OPTS[@]}" --parts 4 >"$W/out2" 2>&1 && fail "a second run went ahead of queued jobs"
  sed 's/^/   second: /' "$W/out2"
  grep -q "two.mkv is already being rendered by these jobs" "$W/out2" || fail "queued run: the refusal does not list the jobs"
  for _ in $(seq 1 600); do squeue -h -o %j | grep -q two || break; sleep 0.2; done
  same_as_lossless_whole "$PWD/two.mkv"

  note "H.264, 4 parts, array task 2 cancelled while it runs"
  "$CMD" --video h.mp4 "${H_OPTS[@]}" --parts 4 --cpus-per-task 1 --wait >"$W/out" 2>&1 &
  submit=$!
  for _ in $(seq 1 1200); do
    grep -q "before the first frame" h.parts/logs/part-2-of-4.log 2>/dev/null && break; sleep 0.1
  done
  # Held where it is, so that it is still running when it is cancelled: on a fast machine a part
  # of 15 small frames ends within the moments the checks below take.
  pkill -STOP -f -- 'h\.mp4.* --part 2$' || true
  job=$(sed -n 's/^parts: job \([0-9]*\),.*/\1/p' "$W/out")
  squeue -h -o "%i %j %T" | sed 's/^/   squeue: /'
  squeue -h -o "%j" | grep -q "zuv-part-2-of-4-h" || fail "squeue does not show part 2 by name"
  scancel "${job}_2" || fail "scancel ${job}_2 failed"
  wait $submit; got=$?
  cat "$W/out"
  [ $got = 1 ] || fail "cancelled part: render-slurm.sh --wait exited $got, not 1"
  grep -q "part 2: CANCELLED" "$W/out" || fail "cancelled part: not reported"
  grep -Eq "the join \(job [0-9]+\) ended CANCELLED" "$W/out" || fail "the join was not cancelled"
  bash "$(dirname "$CMD")/render-join.sh" --video h.mp4 "${H_OPTS[@]}" --parts 4 >"$W/join" 2>&1 && fail "the join took the set"
  cat "$W/join"
  grep -Eq "part 2 is missing" "$W/join" || fail "the join does not name part 2"
  [ ! -e h.mp4 ] || fail "a refused join left h.mp4"
  note "the same command again"
  "$CMD" --video h.mp4 "${H_OPTS[@]}" --parts 4 --cpus-per-task 1 --wait >"$W/out" 2>&1 || fail "again: exit $?: $(cat "$W/out")"
  cat "$W/out"
  grep -q "array tasks 2 " "$W/out" || fail "again: not part 2 alone"
  like_h264_whole "$PWD/h.mp4"
else
  sshd_start || { echo "FAIL: sshd did not start"; exit 1; }
  # The hosts unpack each archive into ~/.cache/zuv-render/<its SHA-256>: those of this test's
  # archives go at its end.
  cache=$HOME/.cache/zuv-render
  # A file of the user's in the login folder, named as the archive sent is (a name of this test's
  # own, so that other runs on this machine do not touch it).
  archive=$(bash "$SRC/scripts/release.sh" --linux-only --linux-build "$BUILD" --out "$W/dist" | tail -1)
  mkdir -p "$W/mine" && cp "$archive" "$W/mine/zuv-test-keep-$$.tar.gz"
  mine=$HOME/zuv-test-keep-$$.tar.gz
  echo "the user's own" >"$mine"
  ARCHIVE=$W/mine/zuv-test-keep-$$.tar.gz
  keep_sum=$(sha256sum <"$ARCHIVE" | cut -c1-64)
  sums=$keep_sum
  # shellcheck disable=SC2154  # s is the trap's own loop variable
  trap 'cluster_stop; rm -f "$mine"; for s in $sums; do rm -rf "$cache/$s" "$cache/$s".*; done; rm -rf "$W"' EXIT
  export ZUV_RENDER=$RENDER
  CMD=$SRC/scripts/render-ssh.sh
  mkdir -p "$W/here" && cd "$W/here" || exit 1

  note "lossless, 4 parts on 127.0.0.1 and 127.0.0.2, which dies once while rendering"
  touch "$CLUSTER/ssh/fail-next"
  "$CMD" --sshloginfile "$CLUSTER/hosts" --archive "$ARCHIVE" --video l.mkv "${L_OPTS[@]}" --parts 4 >"$W/out" 2>&1 ||
    fail "lossless: exit $?: $(cat "$W/out")"
  grep -v '^Computers\|^Computer:\|^ETA\|^$' "$W/out"
  [ ! -e "$CLUSTER/ssh/fail-next" ] || fail "lossless: no render ran on 127.0.0.2"
  grep -Eq "part [1-4] failed on 127.0.0.2" "$W/out" || fail "lossless: the failure on 127.0.0.2 is not reported"
  grep -Eq "part [1-4] tried again on 127.0.0.1: done" "$W/out" || fail "lossless: the part was not tried again on 127.0.0.1"
  grep -q "ETA" "$W/out" && fail "lossless: parallel's --eta went to a log"
  same_as_lossless_whole l.mkv
  [ "$(cat "$mine")" = "the user's own" ] || fail "the user's file in the login folder was changed"

  note "a name with quotes, \$(...), %, a tab, a newline and é, under the C locale, to a host whose shell is sh"
  echo 1/127.0.0.1 >"$W/sh-host"
  LC_ALL=C "$CMD" --sshloginfile "$W/sh-host" --archive "$ARCHIVE" --video "$NASTY" "${L_OPTS[@]}" --parts 2 >"$W/out" 2>&1 ||
    fail "name: exit $?: $(cat "$W/out")"
  cat "$W/out"
  same_as_lossless_whole "$PWD/$NASTY"
  nothing_run "name" "$W"

  note "a new archive under the same name is used"
  top=$(basename "$archive" .tar.gz)
  mkdir -p "$W/new" && tar -C "$W/new" -xzf "$archive"
  mv "$W/new/$top/demo-render" "$W/new/$top/demo-render.real"
  # shellcheck disable=SC2016  # the text of a script
  printf '#!/bin/sh\ntouch "$(dirname "$0")/new-archive-used"\nexec "$(dirname "$0")/demo-render.real" "$@"\n' >"$W/new/$top/demo-render"
  chmod +x "$W/new/$top/demo-render"
  mkdir -p "$W/newer" && tar -C "$W/new" -czf "$W/newer/$top.tar.gz" "$top"
  "$CMD" --sshloginfile "$W/sh-host" --archive "$W/newer/$top.tar.gz" --video n.mkv "${L_OPTS[@]}" --parts 2 >"$W/out" 2>&1 ||
    fail "new archive: exit $?: $(cat "$W/out")"
  sum=$(sha256sum <"$W/newer/$top.tar.gz" | cut -c1-64)
  sums+=" $sum"
  [ -e "$cache/$sum/new-archive-used" ] || fail "new archive: the host did not run it"
  same_as_lossless_whole "$PWD/n.mkv"

  note "H.264, 4 parts on 127.0.0.2 alone, which dies once while rendering; one try per part"
  echo 2/127.0.0.2 >"$W/flaky-hosts"  # two jobs at a time there
  touch "$CLUSTER/ssh/fail-next"
  "$CMD" --sshloginfile "$W/flaky-hosts" --archive "$ARCHIVE" --retries 1 --video h.mp4 "${H_OPTS[@]}" --parts 4 >"$W/out" 2>&1 &&
    fail "the failed part went unnoticed"
  grep -v '^Computers\|^Computer:\|^ETA\|^$' "$W/out"
  k=$(sed -n 's/^render-ssh.sh: part \([1-4]\) failed on 127.0.0.2.*/\1/p' "$W/out" | head -1)
  [ -n "$k" ] || fail "the failed part is not reported"
  grep -Eq "demo-render: part $k is missing" "$W/out" || fail "the join does not name part $k"
  [ ! -e h.mp4 ] || fail "a refused join left h.mp4"
  note "the same command again, on both hosts"
  "$CMD" --sshloginfile "$CLUSTER/hosts" --archive "$ARCHIVE" --video h.mp4 "${H_OPTS[@]}" --parts 4 >"$W/out" 2>&1 &
  run=$!  # the script's process, whose id names the files of its jobs on the hosts (zuvr-ID-...)
  wait $run || fail "again: exit $?: $(cat "$W/out")"
  grep -v '^Computers\|^Computer:\|^ETA\|^$' "$W/out"
  grep -q "rendering part $k of 4" "$W/out" || fail "again: not part $k alone"
  like_h264_whole "$PWD/h.mp4"
  # Nothing of the run is left in the hosts' login folder, nor in their cache beside the programs.
  [ -n "$(find ~ -mindepth 1 -maxdepth 1 -name "zuvr-$run-*")" ] && fail "parts were left in the login folder"
  [ -n "$(find "$cache" -mindepth 1 -maxdepth 1 \( -name "*zuvr-$run-*" -o -name "zuv-$keep_sum.tar.gz" \))" ] &&
    fail "parts or the archive were left in $cache"
fi

[ $failures -eq 0 ] || exit 1
echo "PASS: $engine: lossless parts equal the whole, H.264 parts match it, a killed part is named, refused and made again alone"

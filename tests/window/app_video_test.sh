#!/usr/bin/env bash
# demo-render --video: a signal ends it cleanly, the previous file kept;  --lossless segments joined
# with the concat demuxer equal one whole render frame for frame; the soundtrack is the track's MP3
# itself; a damaged track is refused before rendering unless --no-sound. Usage: app_video_test.sh DEMO_RENDER
set -u
RENDER=$(realpath "$1")
DATA=$PWD/data
W=$(mktemp -d)
RPID=0
trap '[ $RPID -gt 0 ] && kill $RPID 2>/dev/null; rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# What is checked here does not depend on the picture size: the small one keeps it quick.
SMALL=(--size 800x600 --fps 30)

# SIGTERM and SIGINT while encoding: exit 128 + signal, a message with the time, the previous
# video left as it was (a stopped render never passes for a whole one), nothing of the stopped one
# left behind, no encoder left running.
for case in TERM:143 INT:130; do
    sig=${case%%:*}; want=${case##*:}
    out=$W/stopped-$sig.mp4
    echo "the previous video" >"$out"
    # shellcheck disable=SC2086
    "$RENDER" --video "$out" "${SMALL[@]}" 2>"$W/err-$sig" >/dev/null &
    RPID=$!
    # ffmpeg writes beside the video when the first frames reach it; a few more then.
    for _ in $(seq 1 600); do [ -n "$(find "$W" -name ".stopped-$sig.mp4.zuv-tmp*" -size +1k)" ] && break; sleep 0.1; done
    sleep 2
    kill -"$sig" $RPID
    wait $RPID; got=$?
    RPID=0
    [ $got = "$want" ] || fail "SIG$sig: exit $got, not $want: $(cat "$W/err-$sig")"
    grep -Eq "interrupted \(SIG$sig\) at [0-9]+\.[0-9]+ s of the show" "$W/err-$sig" || fail "SIG$sig: message: $(cat "$W/err-$sig")"
    [ "$(cat "$out")" = "the previous video" ] || fail "SIG$sig: the previous video was changed"
    grep -q "stopped-$sig.mp4 not written (the one there is left as it was)" "$W/err-$sig" || fail "SIG$sig: message: $(cat "$W/err-$sig")"
    [ -z "$(find "$W" -name '*zuv-tmp*')" ] || fail "SIG$sig: a temporary file was left"
    # shellcheck disable=SC2009  # the output's path as fixed text; pgrep -f would read it as a pattern
    ps -eo args | grep -F -- "$out" | grep -q '^ffmpeg' && fail "SIG$sig: ffmpeg still runs"
done

# Two segments joined equal the whole, frame for frame (the boundary at 14000 ms lies inside the
# first scene, with the glow on).
# shellcheck disable=SC2086
"$RENDER" --video "$W/whole.mkv" "${SMALL[@]}" --lossless --from 13000 --to 15000 >/dev/null 2>"$W/err" || fail "whole: $(cat "$W/err")"
grep -q "whole.mkv: 60 frames" "$W/err" || fail "whole: no summary: $(cat "$W/err")"
# shellcheck disable=SC2086
"$RENDER" --video "$W/a.mkv" "${SMALL[@]}" --lossless --from 13000 --to 14000 >/dev/null 2>&1 || fail "first segment failed"
# shellcheck disable=SC2086
"$RENDER" --video="$W/b.mkv" "${SMALL[@]}" --lossless --from=14000 --to=15000 >/dev/null 2>&1 || fail "second segment failed"
printf "file '%s'\nfile '%s'\n" "$W/a.mkv" "$W/b.mkv" >"$W/list.txt"
ffmpeg -v error -f concat -safe 0 -i "$W/list.txt" -c copy "$W/joined.mkv" || fail "concat failed"
for f in whole joined; do
    ffmpeg -v error -i "$W/$f.mkv" -map 0:v -f framemd5 - 2>/dev/null | grep -v '^#' | awk -F, '{print $NF}' >"$W/$f.md5"
done
[ "$(wc -l <"$W/whole.md5")" = 60 ] || fail "the whole render decodes to $(wc -l <"$W/whole.md5") frames, not 60"
cmp -s "$W/whole.md5" "$W/joined.md5" || fail "joined segments differ from the whole render"

# The soundtrack is the track's own MP3, copied: decoded, it is the track from the first frame's
# time on, sample for sample (the decoder starts on the same frame as one that seeks in the track).
# shellcheck disable=SC2086
"$RENDER" --video "$W/sound.mp4" "${SMALL[@]}" --from 13000 --to 15000 >/dev/null 2>"$W/err" || fail "sound: $(cat "$W/err")"
codec=$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$W/sound.mp4")
[ "$codec" = mp3 ] || fail "sound: the soundtrack is '$codec', not the track's mp3"
ffmpeg -v error -i "$W/sound.mp4" -map 0:a -f s16le "$W/video.pcm"
ffmpeg -v error -ss 13 -t 2 -i "$DATA/music/track.mp3" -f s16le "$W/track.pcm"
size=$(stat -c %s "$W/track.pcm")
[ "$size" = 352800 ] || fail "sound: 2 s of the track decode to $size bytes"
cmp -s -n "$size" "$W/video.pcm" "$W/track.pcm" || fail "sound: the soundtrack is not the track from 13 s on"

# A damaged track: refused before rendering (exit 1, no video), unless --no-sound, which gives a
# silent soundtrack. (A data/ without its track is not the show's: the program's own is used, as
# app.cli tests.)
track=damaged
mkdir -p "$W/$track/data/music"
ln -s "$DATA/textures" "$W/$track/data/textures"; ln -s "$DATA/3d" "$W/$track/data/3d"
head -c 20000 /dev/urandom >"$W/$track/data/music/track.mp3"
(cd "$W/$track" && "$RENDER" --video out.mp4 "${SMALL[@]}" --to 300 >/dev/null 2>"$W/err"); got=$?
[ $got = 1 ] || fail "$track track: exit $got, not 1"
grep -q "the track .* is missing or not a playable MP3; --no-sound makes the video without it" "$W/err" ||
    fail "$track track: message: $(cat "$W/err")"
[ ! -e "$W/$track/out.mp4" ] || fail "$track track: a video was written"
(cd "$W/$track" && "$RENDER" --video out.mp4 "${SMALL[@]}" --to 300 --no-sound >/dev/null 2>"$W/err") || fail "$track track, --no-sound: $(cat "$W/err")"
ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$W/$track/out.mp4" | grep -q audio ||
    fail "$track track: no soundtrack in the video"

[ $failures -eq 0 ] || exit 1
echo "PASS: signals end --video cleanly and keep the previous video, lossless segments join into the whole, the soundtrack is the track, a bad track is refused unless --no-sound"

#!/usr/bin/env bash
# demo-render.exe --video under Wine, encoding through the Windows ffmpeg.exe (found on the PATH,
# here through WINEPATH), the file read back by the Linux ffprobe.
# Usage: render_video_test.sh RENDER_EXE CASE   (run from the folder that holds data/)
# CASE: stretch    60000 to 61000 ms at 320x240 and 30 fps: 30 frames of that size and a soundtrack
#       interrupt  Ctrl-C while encoding: the previous video kept, nothing of the stopped one left,
#                  no ffmpeg.exe left running.
#                  Wine turns a SIGINT to a console program's process into a CTRL_C_EVENT for its
#                  console control handlers, as a Ctrl-C in its console would on Windows.
set -u
RENDER=$(realpath "$1")
CASE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=0
RPID=0
trap '[ $RPID -gt 0 ] && kill $RPID 2>/dev/null; wine_session_end >/dev/null 2>&1; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; echo "--- demo-render.exe's output:"; tail -20 "$WORK/err" 2>/dev/null; exit 1; }
. "$HERE/../window/x_session.sh"
. "$HERE/wine_session.sh"

ffmpeg_exe=$("$HERE/windows_ffmpeg.sh") || fail "no ffmpeg.exe for Windows"
export WINEPATH
WINEPATH=$(windows_path "$(dirname "$ffmpeg_exe")")
wine_session_start
# ffmpeg.exe of this test: its command line names the output in this test's folder.
encoders() { pgrep -f -- "ffmpeg.*$WINE_TAG" || true; }

case $CASE in
stretch)
    out=$WORK/stretch.mp4
    start=$(date +%s)
    timeout 300 wine "$RENDER" --video "$(windows_path "$out")" --from 60000 --to 61000 --size 320x240 --fps 30 \
        >/dev/null 2>"$WORK/err" || fail "demo-render.exe --video failed (status $?)"
    echo "encoded 1 s at 320x240 in $(($(date +%s) - start)) s"
    video=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$out") || fail "ffprobe cannot read the video"
    [ "$video" = "320,240,30" ] || fail "video stream is '$video' (width,height,frames), not 320,240,30"
    audio=$(ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 "$out")
    [ "$audio" = audio ] || fail "no soundtrack in the video"
    [ -z "$(encoders)" ] || fail "ffmpeg.exe still runs after demo-render.exe ended"
    echo "PASS: demo-render.exe --video under Wine: 30 frames of 320x240 with a soundtrack"
    ;;
interrupt)
    out=$WORK/stopped.mp4
    echo "the previous video" >"$out"
    wine "$RENDER" --video "$(windows_path "$out")" --size 320x240 --fps 30 >/dev/null 2>"$WORK/err" &
    RPID=$!
    # ffmpeg.exe writes beside the video under a temporary name.
    encoding() { find "$WORK" -name '.stopped.mp4.zuv-tmp*' -size +1k | grep -q .; }
    for _ in $(seq 1 600); do encoding && break; sleep 0.1; done
    encoding || fail "no video being written after 60 s"
    [ -n "$(encoders)" ] || fail "no ffmpeg.exe runs while encoding"
    sleep 2
    # $RPID is the program itself: wine becomes the Windows process it starts.
    kill -INT $RPID
    for _ in $(seq 1 300); do kill -0 $RPID 2>/dev/null || break; sleep 0.1; done
    kill -0 $RPID 2>/dev/null && fail "demo-render.exe still runs 30 s after Ctrl-C"
    wait $RPID; status=$?
    RPID=0
    [ $status -ne 0 ] || fail "Ctrl-C ended demo-render.exe with status 0"
    grep -Eq "interrupted \(.*\) at [0-9]+\.[0-9]+ s of the show" "$WORK/err" || fail "no word of the interruption"
    grep -o "interrupted.*" "$WORK/err" | tail -1
    for _ in $(seq 1 100); do [ -z "$(encoders)" ] && break; sleep 0.1; done
    [ -z "$(encoders)" ] || fail "ffmpeg.exe still runs 10 s after demo-render.exe ended"
    [ "$(cat "$out")" = "the previous video" ] || fail "the previous video was changed"
    [ -z "$(find "$WORK" -name '*zuv-tmp*')" ] || fail "the stopped video's temporary file was left"
    echo "PASS: Ctrl-C ends demo-render.exe --video under Wine (status $status), the previous video kept, no ffmpeg.exe left"
    ;;
*) fail "unknown case $CASE" ;;
esac

#!/usr/bin/env bash
# The show's options and Space under Xvfb. Usage: app_keys_test.sh DEMO CASE
# CASE: pause | loop | fullscreen | start-ends
set -u
DEMO=$1
CASE=$2
WORK=$(mktemp -d)
DEMO_PID=0
XVFB_PID=0
trap '[ $DEMO_PID -gt 0 ] && kill $DEMO_PID 2>/dev/null; [ $XVFB_PID -gt 0 ] && kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*"
    echo "--- demo stderr:"; grep -v ALSA "$WORK/stderr" 2>/dev/null | tail -20
    exit 1
}

. "$(dirname "$0")/x_session.sh"
start_xvfb

wait_exit() {  # seconds
    for _ in $(seq 1 $(($1 * 10))); do
        kill -0 $DEMO_PID 2>/dev/null || { wait $DEMO_PID; return $?; }
        sleep 0.1
    done
    return 124
}
press() { retry xdotool key --window "$1" "$2"; }
# Checksum of what the window shows (x11grab of its client area).
shot() {
    geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h " " x "," y}')
    ffmpeg -v error -f x11grab -video_size "${geometry% *}" -i "$DISPLAY+${geometry#* }" -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1
}
summary_line='demo: [0-9]+ frames drawn, [0-9.]+ fps on average, frame time median [0-9.]+ ms, 99th percentile [0-9.]+ ms'

case "$CASE" in
pause)
    "$DEMO" --windowed --mute --start 30000 >"$WORK/stdout" 2>"$WORK/stderr" &
    DEMO_PID=$!
    win=$(find_window "...") || fail "no show window"
    sleep 2
    a=$(shot "$win"); sleep 1; b=$(shot "$win")
    [ "$a" != "$b" ] || fail "the picture does not move while running"
    press "$win" space; sleep 1
    c=$(shot "$win"); sleep 1.5; d=$(shot "$win")
    [ "$c" = "$d" ] || fail "the picture moves while paused"
    press "$win" m; sleep 1
    e=$(shot "$win")
    [ "$e" != "$d" ] || fail "M while paused did not move the show"
    sleep 1; [ "$(shot "$win")" = "$e" ] || fail "the picture moves while paused after a seek"
    press "$win" space; sleep 1
    f=$(shot "$win"); sleep 1; g=$(shot "$win")
    [ "$f" != "$g" ] || fail "the picture does not move after resuming"
    press "$win" Escape
    wait_exit 20; status=$?
    [ $status -eq 0 ] || fail "Escape ended with status $status"
    grep -Eq "$summary_line" "$WORK/stderr" || fail "no frame-time line"
    echo "PASS: Space holds the picture and resumes it, M seeks while paused"
    ;;
loop)
    "$DEMO" --windowed --mute --loop --start 121500 >"$WORK/stdout" 2>"$WORK/stderr" &
    DEMO_PID=$!
    win=$(find_window "...") || fail "no show window"
    sleep 5
    kill -0 $DEMO_PID 2>/dev/null || fail "the show ended instead of starting again"
    press "$win" Escape
    wait_exit 20; status=$?
    [ $status -eq 0 ] || fail "Escape ended with status $status"
    echo "PASS: --loop starts the show again at its end"
    ;;
fullscreen)
    "$DEMO" --fullscreen --mute >"$WORK/stdout" 2>"$WORK/stderr" &
    DEMO_PID=$!
    win=$(find_window "...") || fail "no show window"
    xwininfo -root -tree | grep -q '"Start FullScreen?"' && fail "the question was asked"
    size=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
    [ "$size" = 1280x1024 ] || fail "--fullscreen gave a window of $size"
    press "$win" Escape
    wait_exit 20; status=$?
    [ $status -eq 0 ] || fail "Escape ended with status $status"
    echo "PASS: --fullscreen covers the screen without asking"
    ;;
start-ends)
    "$DEMO" --windowed --mute --no-vsync --start 121000 >"$WORK/stdout" 2>"$WORK/stderr" &
    DEMO_PID=$!
    wait_exit 60; status=$?
    [ $status -eq 0 ] || fail "the show from 121000 ms ended with status $status"
    grep -Eq "$summary_line" "$WORK/stderr" || fail "no frame-time line"
    grep -E "$summary_line" "$WORK/stderr"
    echo "PASS: --start 121000 plays the last 1.3 s and ends with the frame-time line"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
exit 0

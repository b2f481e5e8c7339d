#!/usr/bin/env bash
# Drives the real show under Xvfb as a person would: answers the question, looks at the window,
# presses keys, closes it. Usage: demo_window_test.sh DEMO XCLOSE CASE
# CASE: windowed-escape | close | f1-toggle | no-display
set -u
DEMO=$1
XCLOSE=$2
CASE=$3
WORK=$(mktemp -d)
trap '[ $DEMO_PID -gt 0 ] && kill $DEMO_PID 2>/dev/null; [ $XVFB_PID -gt 0 ] && kill $XVFB_PID 2>/dev/null; rm -rf "$WORK"' EXIT
DEMO_PID=0
XVFB_PID=0

fail() {
    echo "FAIL: $*"
    echo "--- demo stderr:"; grep -v ALSA "$WORK/stderr" 2>/dev/null | tail -20
    if [ "$XVFB_PID" -gt 0 ] && ! kill -0 "$XVFB_PID" 2>/dev/null; then echo "--- Xvfb has died:"; tail -5 "$WORK/xvfb.log"; fi
    if type describe_session >/dev/null 2>&1; then describe_session; fi
    exit 1
}

if [ "$CASE" = no-display ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$DEMO" >"$WORK/stdout" 2>"$WORK/stderr"
    status=$?
    [ $status -eq 1 ] || fail "exit status $status without a display, not 1"
    grep -q "Window Creation Error." "$WORK/stderr" || fail "no 'Window Creation Error.' on stderr"
    echo "PASS: no display gives the creation error and status 1"
    exit 0
fi

. "$(dirname "$0")/x_session.sh"
start_xvfb

SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-} "$DEMO" >"$WORK/stdout" 2>"$WORK/stderr" &
DEMO_PID=$!

wait_exit() {
    for _ in $(seq 1 100); do
        kill -0 $DEMO_PID 2>/dev/null || { wait $DEMO_PID; return $?; }
        sleep 0.1
    done
    return 124
}
press() { retry xdotool mousemove --window "$1" 400 300 click 1 2>/dev/null; sleep 0.3; retry xdotool key "$2"; }

# No (Escape): start windowed.
answer_box "Start FullScreen?" Escape || fail "the fullscreen question did not appear or was not answered"
win=$(find_window "...") ||
    fail "the show window did not appear ($(kill -0 $DEMO_PID 2>/dev/null && echo "the show still runs" || echo "the show has ended"))"
sleep 1
size=$(window_size "$win")
[ "$size" = "800x600" ] || fail "window client is $size, not 800x600"
kill -0 $DEMO_PID 2>/dev/null || fail "the show ended early"

case "$CASE" in
windowed-escape)
    press "$win" Escape
    wait_exit; status=$?
    [ $status -eq 0 ] || fail "Escape ended with status $status"
    echo "PASS: windowed 800x600, Escape ends with status 0"
    ;;
close)
    retry "$XCLOSE" "$win"
    wait_exit; status=$?
    [ $status -eq 0 ] || fail "closing ended with status $status"
    echo "PASS: closing the window ends with status 0"
    ;;
f1-toggle)
    press "$win" F1
    win2=$(wait_window_size "..." 1280x1024 2>"$WORK/seen") ||
        fail "F1 gave a window of $(cat "$WORK/seen"), not the fullscreen 1280x1024"
    kill -0 $DEMO_PID 2>/dev/null || fail "the show ended after F1"
    press "$win2" F1
    win3=$(wait_window_size "..." 800x600 2>"$WORK/seen") ||
        fail "second F1 gave $(cat "$WORK/seen"), not 800x600"
    kill -0 $DEMO_PID 2>/dev/null || fail "the show ended after the second F1"
    press "$win3" Escape
    wait_exit; status=$?
    [ $status -eq 0 ] || fail "Escape after toggling ended with status $status"
    echo "PASS: F1 toggles to fullscreen and back, the show goes on"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac
exit 0

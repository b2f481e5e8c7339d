#!/usr/bin/env bash
# demo.exe under Wine on an X server, driven as a person would: the fullscreen question answered
# both ways, F1, Escape; --start; no data/ at all.
# Usage: demo_window_test.sh DEMO_EXE CASE   (run from the folder that holds data/)
# CASE: yes       Return answers the question: fullscreen, F1 to a window and back, Escape
#       no        a click on No: an 800x600 window, F1 to fullscreen and back, Escape
#       start     --windowed --start 77000 --mute: no question, the show runs, Escape
#       no-data   the program alone in a folder: the message in a box, answered, then status 1
# With ZUV_SCREENSHOTS=DIR the question and the show are saved there as PNG (ImageMagick's import).
set -u
DEMO=$(realpath "$1")
CASE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=0
DEMO_PID=0
trap '[ $DEMO_PID -gt 0 ] && kill $DEMO_PID 2>/dev/null; wine_session_end >/dev/null 2>&1; rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    echo "--- demo.exe's output:"; grep -v ALSA "$WORK/out" 2>/dev/null | tail -20
    type describe_session >/dev/null 2>&1 && describe_session
    exit 1
}
. "$HERE/../window/x_session.sh"
. "$HERE/wine_session.sh"

screenshot() { [ -n "${ZUV_SCREENSHOTS:-}" ] && import -window root "$ZUV_SCREENSHOTS/wine-$CASE-$1.png" 2>/dev/null; true; }
wait_exit() {
    for _ in $(seq 1 300); do
        kill -0 $DEMO_PID 2>/dev/null || { wait $DEMO_PID; status=$?; DEMO_PID=0; return $status; }
        sleep 0.1
    done
    return 124
}
alive() { kill -0 $DEMO_PID 2>/dev/null || fail "the show ended $1"; }
# A key for the show: a click gives its window the keyboard first (there is no window manager).
press() { retry xdotool mousemove --window "$1" 100 100 click 1 2>/dev/null; sleep 0.3; retry xdotool key "$2"; }
# Clicks the question's No. Without a window manager Wine draws SDL's box without a title bar, the
# text above two buttons as wide as the box, No above Yes (No spans about 45-66 % of the box's
# height, Yes 75-95 %); the click lands at those fractions of the box's size.
click_no() {
    id=$(find_window "Start FullScreen?") || return 1
    read -r w h < <(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    retry xdotool mousemove --window "$id" $((w * NO_X_PERMILLE / 1000)) $((h * NO_Y_PERMILLE / 1000)) click 1
}
NO_X_PERMILLE=500 NO_Y_PERMILLE=560

wine_session_start
screen=$(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')

if [ "$CASE" = no-data ]; then
    mkdir -p "$WORK/alone/bin" "$WORK/cwd"
    cp "$DEMO" "$WORK/alone/bin/"
    for dll in "$(dirname "$DEMO")"/*.dll; do [ -e "$dll" ] && cp "$dll" "$WORK/alone/bin/"; done
    (cd "$WORK/cwd" && exec timeout 60 wine "$WORK/alone/bin/$(basename "$DEMO")" >"$WORK/out" 2>&1) &
    DEMO_PID=$!
    # A GUI program's stderr is seen nowhere: the message comes in a box, which holds it open.
    find_window ERROR >/dev/null || fail "no message box about the missing data/"
    sleep 1
    kill -0 $DEMO_PID 2>/dev/null || fail "demo.exe ended while its message box was up"
    screenshot box
    answer_box ERROR Return || fail "Return did not answer the message box"
    wait_exit; status=$?
    [ $status -eq 1 ] || fail "no data/ ended with status $status, not 1"
    grep -q "cannot find the show's data: no data/ folder in" "$WORK/out" || fail "no message about the missing data/"
    echo "PASS: without data/ demo.exe says so in a message box and on stderr, and ends with status 1 once it is answered"
    exit 0
fi

args=()
[ "$CASE" = start ] && args=(--windowed --start 77000 --mute)
wine "$DEMO" "${args[@]}" >"$WORK/out" 2>&1 &
DEMO_PID=$!

case $CASE in
yes)
    find_window "Start FullScreen?" >/dev/null || fail "the fullscreen question did not appear"
    sleep 1
    screenshot question
    answer_box "Start FullScreen?" Return || fail "Return did not answer the question"
    win=$(wait_window_size "..." "$screen" 2>"$WORK/seen") || fail "Yes gave a window of $(cat "$WORK/seen"), not $screen"
    sleep 2; alive "after Yes"
    screenshot show
    press "$win" F1
    win=$(wait_window_size "..." 800x600 2>"$WORK/seen") || fail "F1 gave $(cat "$WORK/seen"), not 800x600"
    sleep 1; alive "after F1"
    press "$win" Escape
    ;;
no)
    find_window "Start FullScreen?" >/dev/null || fail "the fullscreen question did not appear"
    sleep 1
    click_no || fail "cannot click No"
    win=$(wait_window_size "..." 800x600 2>"$WORK/seen") || fail "No gave a window of $(cat "$WORK/seen"), not 800x600"
    sleep 2; alive "after No"
    screenshot show
    press "$win" F1
    win=$(wait_window_size "..." "$screen" 2>"$WORK/seen") || fail "F1 gave $(cat "$WORK/seen"), not $screen"
    sleep 1; alive "after F1"
    press "$win" F1
    win=$(wait_window_size "..." 800x600 2>"$WORK/seen") || fail "the second F1 gave $(cat "$WORK/seen"), not 800x600"
    sleep 1; alive "after the second F1"
    press "$win" Escape
    ;;
start)
    win=$(wait_window_size "..." 800x600 2>"$WORK/seen") || fail "--windowed gave a window of $(cat "$WORK/seen"), not 800x600"
    xwininfo -root -tree | grep -qF '"Start FullScreen?"' && fail "--windowed still asked the question"
    sleep 3; alive "within 3 s of --start 77000"
    screenshot show
    press "$win" Escape
    ;;
*) fail "unknown case $CASE" ;;
esac
wait_exit; status=$?
[ $status -eq 0 ] || fail "Escape ended the show with status $status"
echo "PASS: demo.exe under Wine ($CASE): the window, F1 and Escape behave, status 0"

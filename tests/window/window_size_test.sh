#!/usr/bin/env bash
# The window's size and the canvas's under Xvfb: what reaches the window after a resize, and
# `demo --size`. Usage: window_size_test.sh DEMO CASE
# CASE: resize | size
#   resize: an 800x600 window made 1200x600 (wider than 4:3) while paused: the band spans the new
#           width, lit from the first to the last of the rows the band reaches, black above and below.
#   size:   --size 1920x1080 draws a 16:9 canvas (no software renderer's note) whose band fills the
#           same rows of the 800x600 window; --size native follows the window to 1200x600.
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

press() { retry xdotool key --window "$1" "$2"; }
# The window's client area as raw RGB in $WORK/$2.rgb; prints its width and height.
grab() {
    geometry=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h " " x "," y}')
    ffmpeg -v error -f x11grab -draw_mouse 0 -video_size "${geometry% *}" -i "$DISPLAY+${geometry#* }" -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 -y "$WORK/$2.rgb" || return 1
    echo "${geometry% *}" | tr x ' '
}
# Checks a grab: LIT_FIRST..LIT_LAST (rows from the top, +-2) are the rows with light in them, and
# the band's light reaches both sides of the window. Prints what it found.
check_band() {  # file width height first last
    python3 - "$@" <<'PY'
import sys
path, width, height, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
data = open(path, 'rb').read()
if len(data) != width * height * 3:
    sys.exit("grab of %d bytes for %dx%d" % (len(data), width, height))
def lit(x, y):
    i = (y * width + x) * 3
    return max(data[i], data[i + 1], data[i + 2]) > 8
rows = [y for y in range(height) if sum(lit(x, y) for x in range(0, width, 4)) * 4 > width // 20]
if not rows:
    sys.exit("nothing lit")
print("lit rows %d to %d of %d" % (rows[0], rows[-1], height))
if abs(rows[0] - first) > 2 or abs(rows[-1] - last) > 2:
    sys.exit("lit rows %d to %d, expected %d to %d" % (rows[0], rows[-1], first, last))
for y in range(height):
    if (y < first - 2 or y > last + 2) and any(lit(x, y) for x in range(width)):
        sys.exit("light in row %d, outside the band" % y)
band = range(first + 2, last - 1)
left = sum(any(lit(x, y) for x in range(0, 8)) for y in band)
right = sum(any(lit(x, y) for x in range(width - 8, width)) for y in band)
if left * 4 < len(band) or right * 4 < len(band):
    sys.exit("the band does not reach both sides: %d and %d of %d rows" % (left, right, len(band)))
PY
}

# The sphere scene at 15 s fills the whole band with light.
start_demo() {
    "$DEMO" --windowed --mute --start 15000 "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
    DEMO_PID=$!
    win=$(find_window "...") || fail "no show window"
    sleep 2
    press "$win" space || fail "cannot press Space"
    sleep 1
}
stop_demo() {
    press "$win" Escape
    for _ in $(seq 1 200); do kill -0 $DEMO_PID 2>/dev/null || break; sleep 0.1; done
    wait $DEMO_PID; status=$?
    DEMO_PID=0
    [ $status -eq 0 ] || fail "Escape ended with status $status"
}

case "$CASE" in
resize)
    start_demo
    size=$(grab "$win" before) || fail "cannot grab the window"
    [ "$size" = "800 600" ] || fail "the window is $size, not 800 600"
    # 800x600: the band's rows 162.5 to 437.5.
    check_band "$WORK/before.rgb" 800 600 163 437 || fail "800x600 window"
    retry xdotool windowsize "$win" 1200 600 || fail "cannot resize the window"
    sleep 2
    size=$(grab "$win" after) || fail "cannot grab the resized window"
    [ "$size" = "1200 600" ] || fail "the resized window is $size, not 1200 600"
    # The canvas fits 1200 wide, 900 high, centred: the band's rows 93.75 to 506.25.
    check_band "$WORK/after.rgb" 1200 600 94 506 || fail "1200x600 window"
    stop_demo
    echo "PASS: after a resize to 1200x600 the band spans the width, lit on the rows it reaches"
    ;;
size)
    start_demo --size 1920x1080
    grep -q "software OpenGL renderer" "$WORK/stderr" && fail "--size still drew at the software default"
    size=$(grab "$win" wide) || fail "cannot grab the window"
    check_band "$WORK/wide.rgb" 800 600 163 437 || fail "--size 1920x1080 in an 800x600 window"
    stop_demo
    # native: the canvas follows the window (1200x900 for 1200x600) on any renderer.
    start_demo --size native
    grep -q "software OpenGL renderer" "$WORK/stderr" && fail "--size native still drew at the software default"
    retry xdotool windowsize "$win" 1200 600 || fail "cannot resize the window"
    sleep 2
    grab "$win" native >/dev/null || fail "cannot grab the resized window"
    check_band "$WORK/native.rgb" 1200 600 94 506 || fail "--size native in a 1200x600 window"
    grep -q "keeping the" "$WORK/stderr" && fail "the canvas did not follow the window"
    stop_demo
    echo "PASS: --size 1920x1080 and --size native (after a resize) draw their canvas into the window's band"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac

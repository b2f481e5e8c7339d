#!/usr/bin/env bash
# The web build's picture and sound in step, and its sound unbroken by a busy page, through a real
# sound server as the desktop's tests/sync/av_sync_test.sh measures the desktop show: a private
# PulseAudio with a null sink and a private 1024x768 X server are started here (and stopped at the
# end, whatever happens); a headful Chromium plays the site there (tests/web/play_headful.js: a real
# click on No, the page 800x600), one ffmpeg records the screen and the sink's monitor on one clock, and
# tests/sync/av_offset.py sets the recording against demo-render's lossless reference of the same
# stretch (made beside DEMO_RENDER in sync/, as the desktop test makes it).
#
# Usage: sync.sh SITE_URL DEMO_RENDER CASE [ADDRESS_PARAMETERS]
# CASE:
#   rest      the offset within +-20 ms
#   load      the offset within +-30 ms with every core kept busy by this script
#   dropouts  a busy task of 100 ms every second on the page for 20 s: at most one dropout in the
#             recorded sound (tests/web/dropouts.py)
#   measure   prints the offset only (ADDRESS_PARAMETERS such as "av-offset=-85" are passed on)
# Needs NODE_PATH with playwright-core (scripts/test-web.sh sets it) and ZUV_CHROMIUM.
set -u
SITE_URL=$1
RENDER=$(realpath "$2")
CASE=$3
EXTRA=${4:-}
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
PY=/usr/bin/python3
WORK=$(mktemp -d)
XVFB_PID=0
PULSE_PID=0
PLAYER_PID=0
FFMPEG_PID=0
LOAD_PIDS=()
cleanup() {
    [ $FFMPEG_PID -gt 0 ] && kill $FFMPEG_PID 2>/dev/null
    [ $PLAYER_PID -gt 0 ] && kill $PLAYER_PID 2>/dev/null && wait $PLAYER_PID 2>/dev/null
    stop_load
    [ $PULSE_PID -gt 0 ] && kill $PULSE_PID 2>/dev/null
    [ $XVFB_PID -gt 0 ] && kill $XVFB_PID 2>/dev/null
    [ $PULSE_PID -gt 0 ] && wait $PULSE_PID 2>/dev/null
    exec 7>&- 2>/dev/null
    rm -rf "$WORK"
}
stop_load() {
    local pid
    for pid in "${LOAD_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
    LOAD_PIDS=()
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in player.out pulse.log ffmpeg.err xvfb.log; do
        [ -s "$WORK/$log" ] && { echo "--- $log:"; tail -15 "$WORK/$log"; }
    done
    exit 1
}

[ -x "$PY" ] && "$PY" -c 'import numpy' 2>/dev/null || fail "needs Debian's python3 with numpy (scripts/deps.sh --all)"
ANALYSIS=$ROOT/tests/sync/av_offset.py
TRACK=$ROOT/data/music/track.mp3

# The reference, shared with the desktop's sync test: made once per demo-render build.
REFDIR=$(dirname "$RENDER")/sync
REF=$REFDIR/reference-0-11000-400x300.mkv
STAMP=$(md5sum "$RENDER" | cut -d' ' -f1)
if [ ! -s "$REF" ] || [ "$(cat "$REF.stamp" 2>/dev/null)" != "$STAMP" ]; then
    mkdir -p "$REFDIR"
    (cd "$ROOT" && "$RENDER" --video "$REF.part.$$.mkv" --lossless --size 400x300 --fps 60 --from 0 --to 11000) \
        >/dev/null 2>"$WORK/render.err" || fail "reference: $(tail -3 "$WORK/render.err")"
    mv "$REF.part.$$.mkv" "$REF"
    echo "$STAMP" >"$REF.stamp"
fi

# The sound server: its own folders, a null sink as the default, anonymous clients.
. "$ROOT/tests/support/pulse_session.sh"
start_pulse

# The X server: room for a window whose page is 800x600.
exec 3>"$WORK/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 9>&- &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$WORK/displayfd" ] && break; sleep 0.1; done
[ -s "$WORK/displayfd" ] || fail "Xvfb did not start"
DISPLAY=:$(head -n 1 "$WORK/displayfd")
export DISPLAY

# Every core kept busy (the load case): one shell loop per core.
start_load() {
    local _
    for _ in $(seq 1 "$(nproc)"); do
        (while :; do :; done) &
        LOAD_PIDS+=($!)
    done
}

# Starts the page playing (ADDRESS, SECONDS, player options); returns once the music runs.
start_player() {
    rm -f "$WORK/player.in"
    mkfifo "$WORK/player.in"
    node "$ROOT/tests/web/play_headful.js" "$1" "$2" "${@:3}" <"$WORK/player.in" >"$WORK/player.out" 2>&1 &
    PLAYER_PID=$!
    exec 7>"$WORK/player.in"
    for _ in $(seq 1 1200); do
        if grep -q '^playing' "$WORK/player.out" 2>/dev/null; then
            PAGE_AT=$(sed -n 's/^page at //p' "$WORK/player.out")
            return 0
        fi
        kill -0 $PLAYER_PID 2>/dev/null || fail "the player stopped before the show played"
        sleep 0.1
    done
    fail "the show did not start playing in the browser"
}

stop_player() {
    exec 7>&-
    wait $PLAYER_PID
    local status=$?
    PLAYER_PID=0
    grep -E '^(demo: |screen delays|pageerror|show\.js)' "$WORK/player.out" | sed 's/^/  /'
    [ $status = 0 ] || fail "the player failed"
}

ADDRESS="${SITE_URL}index.html?start=0${EXTRA:+&$EXTRA}"

# Plays from the start and records 8.5 s of screen and sound; GOT is the measured offset. Returns 3
# when the recorded sound skipped (see av_offset.py).
record() {
    rm -f "$WORK/rec.nut"
    start_player "$ADDRESS" 60
    sleep 0.5
    ffmpeg -v error -nostdin -y -copyts -f x11grab -draw_mouse 0 -framerate 60 -video_size 800x600 \
        -i "$DISPLAY+$PAGE_AT" -f pulse -sample_rate 44100 -channels 2 -fragment_size 1764 -i zuv.monitor \
        -map 0:v -map 1:a -vf scale=100:75:flags=area,format=gray -fps_mode passthrough \
        -c:v rawvideo -c:a pcm_s16le -f nut "$WORK/rec.nut" 2>"$WORK/ffmpeg.err" &
    FFMPEG_PID=$!
    sleep 4
    # ZUV_SYNC_KEEP=DIR keeps the recording and a picture of the screen there (to look at).
    [ -n "${ZUV_SYNC_KEEP:-}" ] && mkdir -p "$ZUV_SYNC_KEEP" && ffmpeg -v error -nostdin -y -f x11grab -video_size 800x600 -i "$DISPLAY+$PAGE_AT" -frames:v 1 "$ZUV_SYNC_KEEP/web-$CASE.png"
    sleep 4.5
    kill -INT $FFMPEG_PID 2>/dev/null
    wait $FFMPEG_PID
    FFMPEG_PID=0
    stop_player
    [ -s "$WORK/rec.nut" ] || fail "nothing recorded"
    [ -n "${ZUV_SYNC_KEEP:-}" ] && cp "$WORK/rec.nut" "$ZUV_SYNC_KEEP/web-$CASE.nut"
    "$PY" "$ANALYSIS" measure --reference "$REF" --track "$TRACK" --recording "$WORK/rec.nut" \
        >"$WORK/measure.out" 2>&1
    local status=$?
    sed 's/^/  /' "$WORK/measure.out"
    [ $status = 0 ] || [ $status = 3 ] || fail "measuring: $(cat "$WORK/measure.out")"
    GOT=$(awk '/^offset_ms /{print $2}' "$WORK/measure.out")
    return $status
}

within() { awk -v v="$1" -v w="$2" 'BEGIN { exit !(v <= w && v >= -w) }'; }

# A steady recording whose offset is within +-LIMIT, in one of three (a machine busy elsewhere can
# disturb one recording alone; a fault of the clock is in every one). Every reading is printed.
record_within() {
    local limit=$1 try
    for try in 1 2 3; do
        record
        local status=$?
        if [ $status = 0 ] && within "$GOT" "$limit"; then return 0; fi
        if [ $status = 3 ]; then echo "  (try $try: the recorded sound skipped; recording again)"
        else echo "  (try $try read $GOT ms, want 0 +-$limit: recording again)"; fi
    done
    return 1
}

case "$CASE" in
rest)
    record_within 20 || fail "the picture is $GOT ms after the sound in the browser (want 0 +-20)"
    echo "PASS: in the browser the picture is $GOT ms after the sound"
    ;;
load)
    start_load
    record_within 30 || fail "with every core busy the picture is $GOT ms after the sound in the browser (want 0 +-30)"
    stop_load
    echo "PASS: with every core busy, in the browser the picture is $GOT ms after the sound"
    ;;
dropouts)
    start_player "$ADDRESS" 60 --busy 100
    sleep 1
    ffmpeg -v error -nostdin -y -f pulse -sample_rate 44100 -channels 2 -fragment_size 1764 -i zuv.monitor \
        -t 20 -c:a pcm_s16le "$WORK/sound.wav" 2>"$WORK/ffmpeg.err" || fail "the sound was not recorded"
    stop_player
    [ -n "${ZUV_SYNC_KEEP:-}" ] && mkdir -p "$ZUV_SYNC_KEEP" && cp "$WORK/sound.wav" "$ZUV_SYNC_KEEP/web-dropouts.wav"
    "$PY" "$ROOT/tests/web/dropouts.py" "$WORK/sound.wav" "$TRACK" >"$WORK/dropouts.out" 2>&1 ||
        fail "measuring: $(cat "$WORK/dropouts.out")"
    sed 's/^/  /' "$WORK/dropouts.out"
    count=$(awk '/^blocks /{print $6}' "$WORK/dropouts.out")
    [ "$count" -le 1 ] || fail "$count dropouts in 20 s with a 100 ms busy task every second (want at most 1)"
    echo "PASS: $count dropouts in 20 s with a 100 ms busy task on the page every second"
    ;;
measure)
    record
    echo "$GOT"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac

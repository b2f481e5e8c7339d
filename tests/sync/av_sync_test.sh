#!/usr/bin/env bash
# Picture and sound in step through a real sound server. A private PulseAudio server with a null
# sink and a private X server are started here (and stopped at the end, whatever happens); the
# show plays into them (demo --windowed --start 0, SDL_AUDIODRIVER=pulseaudio), one ffmpeg records
# the window and the sink's monitor on one clock, and tests/sync/av_offset.py sets the recording
# against a demo-render --video --lossless reference of the same stretch.
#
# Usage: av_sync_test.sh DEMO DEMO_RENDER CASE [DEMO OPTIONS...]
# CASE:
#   method      the measuring code on the reference with known shifts (no server, no show)
#   default     the offset within +-20 ms at the server's default latency
#   latency100  the same with PULSE_LATENCY_MSEC=100 in the show's environment
#   offset      --av-offset 80: the offset within 80 +-20 ms
#   measure     prints the offset only, asserts nothing (for measuring by hand; the demo options
#               and PULSE_LATENCY_MSEC are passed on to the show, not to the recording)
# The reference (0 to 11 s of the show at 400x300, 60 fps) is kept beside DEMO_RENDER in sync/ and
# made again when that program changes. ZUV_SYNC_KEEP=DIR keeps the recording (rec.nut) there.
set -u
DEMO=$(realpath "$1")
RENDER=$(realpath "$2")
CASE=$3
shift 3
ROOT=$PWD
# The show alone gets the caller's PULSE_LATENCY_MSEC (measure); the recording keeps the server's
# own latency, whose timestamps were checked.
SHOW_LATENCY=${PULSE_LATENCY_MSEC:-}
unset PULSE_LATENCY_MSEC
PY=/usr/bin/python3  # Debian's, with python3-numpy
ANALYSIS=$(dirname "$(realpath "$0")")/av_offset.py
WORK=$(mktemp -d)
DEMO_PID=0
XVFB_PID=0
PULSE_PID=0
FFMPEG_PID=0
cleanup() {
    [ $FFMPEG_PID -gt 0 ] && kill $FFMPEG_PID 2>/dev/null
    [ $DEMO_PID -gt 0 ] && kill $DEMO_PID 2>/dev/null
    [ $PULSE_PID -gt 0 ] && kill $PULSE_PID 2>/dev/null
    [ $XVFB_PID -gt 0 ] && kill $XVFB_PID 2>/dev/null
    [ $PULSE_PID -gt 0 ] && wait $PULSE_PID 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in demo.err pulse.log ffmpeg.err; do
        [ -s "$WORK/$log" ] && { echo "--- $log:"; tail -15 "$WORK/$log"; }
    done
    exit 1
}

[ -x "$PY" ] && "$PY" -c 'import numpy' 2>/dev/null || fail "needs Debian's python3 with numpy (scripts/deps.sh --all)"

# The reference: made once per demo-render build.
REFDIR=$(dirname "$RENDER")/sync
REF=$REFDIR/reference-0-11000-400x300.mkv
STAMP=$(md5sum "$RENDER" | cut -d' ' -f1)
if [ ! -s "$REF" ] || [ "$(cat "$REF.stamp" 2>/dev/null)" != "$STAMP" ]; then
    mkdir -p "$REFDIR"
    "$RENDER" --video "$REF.part.mkv" --lossless --size 400x300 --fps 60 --from 0 --to 11000 \
        >/dev/null 2>"$WORK/render.err" || fail "reference: $(tail -3 "$WORK/render.err")"
    mv "$REF.part.mkv" "$REF"
    echo "$STAMP" >"$REF.stamp"
fi
TRACK=$ROOT/data/music/track.mp3

if [ "$CASE" = method ]; then
    "$PY" "$ANALYSIS" selftest --reference "$REF" --track "$TRACK" || fail "the measuring code misread known shifts"
    echo "PASS: the measuring code reads known shifts of the sound and the picture back"
    exit 0
fi

# The sound server: its own folders, a null sink, anonymous clients.
. "$ROOT/tests/support/pulse_session.sh"
start_pulse

. "$ROOT/tests/window/x_session.sh"
start_xvfb

# Plays the show with the given options and records 8.5 s of it; GOT is the measured offset.
# Returns 3 when the recorded sound skipped (see av_offset.py).
record() {
    rm -f "$WORK/rec.nut"
    env SDL_AUDIODRIVER=pulseaudio ${SHOW_LATENCY:+PULSE_LATENCY_MSEC=$SHOW_LATENCY} \
        "$DEMO" --windowed --start 0 "$@" >/dev/null 2>"$WORK/demo.err" &
    DEMO_PID=$!
    id=$(find_window "...") || fail "no window"
    # The music has started once the show's stream is on the sink.
    for _ in $(seq 1 200); do pactl list short sink-inputs 2>/dev/null | grep -q . && break; sleep 0.05; done
    pactl list short sink-inputs | grep -q . || fail "the show plays nothing into the sound server"
    geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x "," y}')
    sleep 0.5
    ffmpeg -v error -nostdin -y -copyts -f x11grab -draw_mouse 0 -framerate 60 -video_size 800x600 \
        -i "$DISPLAY+$geometry" -f pulse -sample_rate 44100 -channels 2 -fragment_size 1764 -i zuv.monitor \
        -map 0:v -map 1:a -vf scale=100:75:flags=area,format=gray -fps_mode passthrough \
        -c:v rawvideo -c:a pcm_s16le -f nut "$WORK/rec.nut" 2>"$WORK/ffmpeg.err" &
    FFMPEG_PID=$!
    sleep 8.5
    kill -INT $FFMPEG_PID 2>/dev/null
    wait $FFMPEG_PID
    FFMPEG_PID=0
    kill -0 $DEMO_PID 2>/dev/null || fail "the show ended early"
    kill -TERM $DEMO_PID
    wait $DEMO_PID
    DEMO_PID=0
    [ -s "$WORK/rec.nut" ] || fail "nothing recorded"
    # ZUV_SYNC_KEEP=DIR keeps the recording there (to look at what was measured).
    [ -n "${ZUV_SYNC_KEEP:-}" ] && mkdir -p "$ZUV_SYNC_KEEP" && cp "$WORK/rec.nut" "$ZUV_SYNC_KEEP/"
    "$PY" "$ANALYSIS" measure --reference "$REF" --track "$TRACK" --recording "$WORK/rec.nut" \
        >"$WORK/measure.out" 2>&1
    status=$?
    sed 's/^/  /' "$WORK/measure.out"
    grep -E "^demo: " "$WORK/demo.err" | sed 's/^/  /'
    [ $status = 0 ] || [ $status = 3 ] || fail "measuring: $(cat "$WORK/measure.out")"
    GOT=$(awk '/^offset_ms /{print $2}' "$WORK/measure.out")
    return $status
}

# record, again (three tries in all) while the recorded sound skipped: a machine too busy to play
# the sound smoothly measures itself, not the clock.
record_steady() {
    local try
    for try in 1 2 3; do
        record "$@" && return 0
        echo "  (try $try: the sound skipped; recording again)"
    done
    fail "the sound skipped in three recordings running: the machine is too busy to measure"
}

# within VALUE WANT: whether |VALUE - WANT| <= 20 ms.
within() { awk -v v="$1" -v w="$2" 'BEGIN { d = v - w; exit !(d <= 20 && d >= -20) }'; }

# record_within WANT [OPTIONS]: a steady recording whose offset is WANT +-20 ms, in one of three.
# A fault of the clock is the same in every recording; a machine busy elsewhere can still disturb one
# recording alone. Such a run is recorded again, and every reading is printed.
record_within() {
    local want=$1 try; shift
    for try in 1 2 3; do
        record_steady "$@"
        within "$GOT" "$want" && return 0
        echo "  (try $try read $GOT ms, want $want +-20: recording again)"
    done
    return 1
}

case "$CASE" in
default)
    record_within 0; got=$GOT
    within "$got" 0 || fail "the picture is $got ms after the sound at the default latency (want 0 +-20)"
    echo "PASS: picture $got ms after the sound at the server's default latency"
    ;;
latency100)
    SHOW_LATENCY=100
    record_within 0; got=$GOT
    within "$got" 0 || fail "the picture is $got ms after the sound with PULSE_LATENCY_MSEC=100 (want 0 +-20)"
    echo "PASS: picture $got ms after the sound with PULSE_LATENCY_MSEC=100"
    ;;
offset)
    record_within 80 --av-offset 80; got=$GOT
    within "$got" 80 || fail "with --av-offset 80 the picture is $got ms after the sound (want 80 +-20)"
    echo "PASS: with --av-offset 80 the picture is $got ms after the sound"
    ;;
measure)
    record "$@"
    echo "$GOT"
    ;;
*)
    fail "unknown case $CASE"
    ;;
esac

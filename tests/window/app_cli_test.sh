#!/usr/bin/env bash
# Both programs from the command line: a table of command lines with their exit status and the key
# words of their message; finding data/ from another working directory.
# Usage: app_cli_test.sh DEMO DEMO_RENDER   (run from the folder that holds data/)
set -u
DEMO=$(realpath "$1")
RENDER=$(realpath "$2")
DATA=$PWD/data
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$W/taken/frame_0.png"   # a folder where the frame's file should go

# program | arguments | exit status | extended regular expression the output must match
while IFS='|' read -r program args want pattern; do
    [ -z "$program" ] && continue
    case $program in demo) bin=$DEMO ;; render) bin=$RENDER ;; esac
    args=${args//@W/$W}
    # shellcheck disable=SC2086
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$bin" $args >"$W/out" 2>&1
    got=$?
    [ "$got" = "$want" ] || fail "$program $args: exit $got, not $want: $(head -c 300 "$W/out")"
    grep -Eq -- "$pattern" "$W/out" || fail "$program $args: no /$pattern/ in: $(head -c 300 "$W/out")"
done <<'TABLE'
demo|--help|0|usage: demo .*
demo|-h|0|--no-vsync
demo|--version|0|^demo [0-9]
demo|--bogus|2|unknown option --bogus
demo|--bogus=1|2|unknown option --bogus
demo|windowed|2|unexpected argument "windowed"
demo|--start|2|--start needs a value
demo|--start=abc|2|--start wants whole milliseconds
demo|--start 122300|2|--start wants whole milliseconds
demo|--loop=yes|2|--loop takes no value
demo|--fullscreen --windowed|2|do not go together
demo|--av-offset 1001|2|--av-offset wants whole milliseconds from -1000 to 1000
demo|--av-offset=-40ms|2|--av-offset wants whole milliseconds
demo|--windowed --av-offset -40|1|Window Creation Error
demo|--windowed --mute --no-vsync --start=1000|1|Window Creation Error
render|--help|0|usage: demo-render
render|--version|0|^demo-render [0-9]
render|--bogus|2|unknown option --bogus
render|frames|2|unexpected argument "frames"
render|--out|2|--out needs a value
render|--at 100|2|--at and --out are required
render|--at 12x --out @W/f|2|--at wants whole milliseconds
render|--at 100 --out @W/f --fps 0|2|--fps wants a whole number
render|--at 100 --out @W/f --from 5|2|go with --video
render|--video @W/v.mp4 --at 100|2|does not go with --at
render|--video @W/v.mp4 --lossless|2|name the file .mkv
render|--video @W/v.mkv --from 5000 --to=5000|2|--to must come after --from
render|--video @W/v.mkv --from 122300|2|past the end of the show
render|--at=0,130000 --out=@W/f|0|past the end of the show.*
render|--at 0 --out /dev/null/frames|1|cannot create .*: Not a directory
render|--at 0 --out @W/new/nested/folder|0|new/nested/folder/frame_0.png
render|--at 0 --out @W/taken|1|cannot write .*frame_0.png: Is a directory
render|--at 0 --out @W/s --size 1920|2|--size wants WIDTHxHEIGHT
render|--at 0 --out @W/s --size 1920x1080x2|2|--size wants WIDTHxHEIGHT
render|--at 0 --out @W/s --size=abc|2|--size wants WIDTHxHEIGHT
render|--at 0 --out @W/s --size 0x600|2|side of zero pixels
render|--video @W/v.mp4 --size 800x0|2|side of zero pixels
render|--at 0 --out @W/s --size 1920x400|2|too low to hold the picture between the letterbox bars.*at least 660 rows
render|--at 0 --out @W/s --size 9000x6750|2|at most 8192 pixels
render|--at 0 --out @W/s --size native|2|--size native is the show's
demo|--size 1920x300|2|too low to hold
demo|--size 10x|2|--size wants WIDTHxHEIGHT
TABLE
[ -s "$W/f/frame_130000.png" ] || fail "the frame past the end was not written"

# data/ missing from the working directory: found next to the program, in its parent folder, or
# where an installed show keeps it (bin/ and share/zuv/data); relative output paths stay relative
# to the working directory.
mkdir -p "$W/beside" "$W/parent/bin" "$W/installed/bin" "$W/installed/share/zuv" "$W/nowhere" "$W/cwd"
cp "$RENDER" "$W/beside/"; ln -s "$DATA" "$W/beside/data"
cp "$RENDER" "$W/parent/bin/"; ln -s "$DATA" "$W/parent/data"
cp "$RENDER" "$W/installed/bin/"; ln -s "$DATA" "$W/installed/share/zuv/data"
cp "$RENDER" "$DEMO" "$W/nowhere/"
for place in beside parent/bin installed/bin; do
    (cd "$W/cwd" && env -u DISPLAY timeout 120 "$W/$place/$(basename "$RENDER")" --at 0 --out "frames-${place%%/*}" \
        >"$W/out" 2>&1) || fail "data next to the program ($place) was not found: $(cat "$W/out")"
    [ -s "$W/cwd/frames-${place%%/*}/frame_0.png" ] || fail "frame not written under the working directory ($place)"
done
cmp -s "$W/cwd/frames-beside/frame_0.png" "$W/f/frame_0.png" || fail "the frame from elsewhere differs"
for bin in "$(basename "$RENDER") --at 0 --out frames-nowhere" "$(basename "$DEMO") --windowed"; do
    start=$(date +%s)
    # shellcheck disable=SC2086
    (cd "$W/cwd" && env -u DISPLAY timeout 60 "$W/nowhere/"$bin >"$W/out" 2>&1)
    got=$?
    [ $got = 1 ] || fail "$bin without data/ anywhere: exit $got, not 1"
    grep -q "no data/ folder in $W/cwd (the working directory), $W/nowhere (next to the program), $W (its parent) or $W/share/zuv (where it is installed)" \
        "$W/out" || fail "$bin without data/: message does not say where it looked: $(cat "$W/out")"
    grep -q "Window Creation" "$W/out" && fail "$bin without data/ tried to open a window"
    [ $(($(date +%s) - start)) -le 5 ] || fail "$bin without data/ took more than 5 s to give up"
done
[ -e "$W/cwd/frames-nowhere" ] && fail "the output folder was made although there was no data"

# The working directory's data/ is the show's only when it holds every file: complete (here with
# another picture for the tunnel, which must then show), empty and partial, with the program's
# own data/ beside it or none. What an incomplete one lacks is named in one line.
reference=$W/reference
env -u DISPLAY timeout 120 "$RENDER" --at 13500 --out "$reference" >/dev/null 2>&1 || fail "the reference frame failed"
for kind in complete empty partial; do
    mkdir -p "$W/data-$kind/data"
    case $kind in
    complete) cp -rs "$DATA/." "$W/data-$kind/data/" && ln -sf "$DATA/textures/ring.png" "$W/data-$kind/data/textures/tunnl.png" ;;
    partial) cp -rs "$DATA/." "$W/data-$kind/data/" && rm "$W/data-$kind/data/textures/ring.png" "$W/data-$kind/data/3d/twister.obj" ;;
    esac
done
# data/ in the working directory | where the program is | exit status | output pattern | frame
while IFS='|' read -r kind place want pattern frame; do
    [ -z "$kind" ] && continue
    # demo only where it must give up before its window: with data it would play the show.
    bins=("$(basename "$RENDER") --at 13500 --out out")
    [ "$want" = 1 ] && bins+=("$(basename "$DEMO") --windowed")
    for bin in "${bins[@]}"; do
        rm -rf "$W/data-$kind/out"
        start=$(date +%s)
        # shellcheck disable=SC2086
        (cd "$W/data-$kind" && env -u DISPLAY timeout 60 "$W/$place/"$bin >"$W/out" 2>&1)
        got=$?
        label="${bin%% *} with a $kind data/ in the working directory and the program $place"
        [ "$got" = "$want" ] || fail "$label: exit $got, not $want: $(cat "$W/out")"
        grep -Eq -- "${pattern//@W/$W}" "$W/out" || fail "$label: no /$pattern/ in: $(cat "$W/out")"
        [ "$want" = 1 ] && [ "$(grep -c . "$W/out")" != 1 ] && fail "$label: not one line: $(cat "$W/out")"
        [ "$kind" = complete ] && grep -q lacks "$W/out" && fail "$label: a complete data/ was called incomplete"
        [ $(($(date +%s) - start)) -le 5 ] || fail "$label: took more than 5 s"
        case $frame in
        same) cmp -s "$W/data-$kind/out/frame_13500.png" "$reference/frame_13500.png" ||
                  fail "$label: the frame is not the show's own" ;;
        other) [ -s "$W/data-$kind/out/frame_13500.png" ] &&
                   ! cmp -s "$W/data-$kind/out/frame_13500.png" "$reference/frame_13500.png" ||
                   fail "$label: the frame does not show the working directory's data" ;;
        esac
    done
done <<'TABLE'
complete|beside|0|frames in|other
empty|beside|0|^demo-render: @W/data-empty/data lacks music/track.mp3, textures/ball.png, textures/tunnl.png and 23 more of the show's 26 files; using @W/beside/data$|same
partial|beside|0|^demo-render: @W/data-partial/data lacks textures/ring.png and 3d/twister.obj of the show's 26 files; using @W/beside/data$|same
empty|nowhere|1|^demo(-render)?: cannot find the show's data: @W/data-empty/data lacks music/track.mp3, textures/ball.png, textures/tunnl.png and 23 more of the show's 26 files$|none
partial|nowhere|1|^demo(-render)?: cannot find the show's data: @W/data-partial/data lacks textures/ring.png and 3d/twister.obj of the show's 26 files$|none
TABLE

# --size: a 16:9 frame has the asked size (width and height from the PNG header).
env -u DISPLAY timeout 120 "$RENDER" --at 25000 --out "$W/wide" --size 1024x576 >/dev/null 2>&1 ||
    fail "--size 1024x576 failed"
size=$(od -An -tx1 -j16 -N8 "$W/wide/frame_25000.png" 2>/dev/null | tr -d ' \n')
[ "$size" = "0000040000000240" ] || fail "--size 1024x576 wrote a frame of another size (header $size)"

[ $failures -eq 0 ] || exit 1
echo "PASS: command lines of both programs; data/ found beside the program or its parent, or reported; an incomplete data/ named and passed over"

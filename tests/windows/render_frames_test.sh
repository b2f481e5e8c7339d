#!/usr/bin/env bash
# demo-render.exe under Wine draws the Linux build's frames: a dozen instants across every scene and
# card window, identical except in the GLU sphere scenes, where Wine's glu32 tessellates the sphere
# a little differently from libGLU and a few edge pixels may be off by a level or two.
# Usage: render_frames_test.sh RENDER_EXE LINUX_BUILD CASE   (run from the folder that holds data/)
# CASE: here       from the source folder, --out as a Unix path
#       elsewhere  the program, its DLLs and data/ copied into a folder of their own, run from
#                  another working directory, --out as a Windows path on Z:
set -u
RENDER=$(realpath "$1")
LINUX_BUILD=$(realpath "$2")
CASE=$3
SRC=$PWD
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=0
trap 'wine_session_end >/dev/null 2>&1; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; [ -f "$WORK/log" ] && tail -20 "$WORK/log"; exit 1; }
. "$HERE/../window/x_session.sh"
. "$HERE/wine_session.sh"

# The sphere scenes (0-25000 ms and 89500-110000 ms) may differ within these limits: at most 300
# pixels (of 480000), at most 2 of them off by more than 3 levels, PSNR at least 68 dB. Measured:
# 235 pixels at 5000 ms (one off by 59 on a thin line of the texture, the rest by 3 or less; 63
# when the soundtrack's bass still lit the glow there, which hid most of them), 6 at 13500 ms, 2-3
# in the twin spheres; PSNR 71.8 dB and up. Every other frame must be identical.
SPHERE_LIMITS=(--max-pixels 300 --max-level 3 --max-outliers 2 --min-psnr 68)
is_sphere() { [ "$1" -le 25000 ] || { [ "$1" -ge 89500 ] && [ "$1" -le 110000 ]; }; }

case $CASE in
here)
    INSTANTS=5000,13500,30000,45500,53000,60000,70000,80000,95000,105000,112000,118000
    run=(wine "$RENDER")
    out=$WORK/windows
    ;;
elsewhere)
    INSTANTS=13500,60000
    mkdir -p "$WORK/app" "$WORK/cwd"
    cp "$RENDER" "$WORK/app/"
    for dll in "$(dirname "$RENDER")"/*.dll; do [ -e "$dll" ] && cp "$dll" "$WORK/app/"; done
    cp -r "$SRC/data" "$WORK/app/data"
    run=(wine "$WORK/app/$(basename "$RENDER")")
    out=$(windows_path "$WORK/windows")
    cd "$WORK/cwd" || fail "cannot enter $WORK/cwd"
    ;;
*) fail "unknown case $CASE" ;;
esac

wine_session_start
start=$(date +%s)
timeout 600 "${run[@]}" --at "$INSTANTS" --out "$out" >"$WORK/log" 2>&1 || fail "demo-render.exe failed (status $?)"
echo "demo-render.exe drew $INSTANTS in $(($(date +%s) - start)) s"
[ "$CASE" = elsewhere ] && { [ -z "$(ls -A "$WORK/cwd")" ] || fail "files written into the working directory: $(ls "$WORK/cwd")"; }
(cd "$SRC" && timeout 300 "$LINUX_BUILD/demo-render" --at "$INSTANTS" --out "$WORK/linux" >"$WORK/log" 2>&1) ||
    fail "the Linux build's demo-render failed"

failures=0
printf '%8s %10s %9s %9s %9s\n' instant differing max-diff 'over 3' PSNR
for t in ${INSTANTS//,/ }; do
    limits=()
    is_sphere "$t" && limits=("${SPHERE_LIMITS[@]}")
    [ -s "$WORK/windows/frame_$t.png" ] || { echo "FAIL: no frame_$t.png from demo-render.exe"; failures=$((failures + 1)); continue; }
    result=$("$HERE/frame_compare.py" "$WORK/windows/frame_$t.png" "$WORK/linux/frame_$t.png" "${limits[@]}")
    status=$?
    # shellcheck disable=SC2086
    printf '%8s %10s %9s %9s %9s%s\n' "$t" $result "$([ $status = 0 ] || echo "  FAIL")"
    [ $status = 0 ] || failures=$((failures + 1))
done
[ $failures = 0 ] || fail "$failures frames differ from the Linux build's beyond their limits"
echo "PASS: demo-render.exe under Wine ($CASE) draws the Linux build's frames"

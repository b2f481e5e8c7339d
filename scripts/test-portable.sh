#!/usr/bin/env bash
# The portable Linux archive and the Debian package as users get them, tried on the systems the
# archive's README names (the portable part of test.sh; ZUV_SKIP_PORTABLE=1 leaves it out):
#   - a clone of this repository's HEAD, and in it the release command as a user types it
#     (scripts/release.sh --linux-only): the archive and the package;
#   - the archive unpacked in minimal Debian 11, 12 and 13 roots (scripts/debian-root.sh; cached in
#     /var/cache/zuv-roots) with nothing but a desktop's libraries
#     (scripts/release/desktop-packages.sh), side by side on six cores or more: its programs'
#     libraries all found, `demo-render --at` frames against the build's (the same bytes where the
#     root's Mesa draws as this machine's, else a PSNR limit), `demo-render --video` naming the
#     ffmpeg package when the root has none, `demo --windowed` on an X server of this machine
#     showing its 800x600 window, its sound reaching a PulseAudio of this machine through the
#     root's libpulse, ending on Escape, then the same window on Wayland through a Weston of this
#     machine, and last, in a second root of the suite with its own ffmpeg, a second of video;
#   - the package checked by lintian (no errors) and installed with apt in a fresh Debian 12 root:
#     its programs on PATH, its menu entry and icon, and a frame the build's own.
#
#   scripts/test-portable.sh [BUILD]     BUILD: the build whose frames are the reference (build/)
#
# Needs root (or sudo) for debootstrap and chroot, the Debian mirror apt uses (the first run makes
# the roots: about 1 min each), Xvfb, xdotool, x11-utils, pulseaudio, pulseaudio-utils, sox and
# weston. ZUV_SCREENSHOTS=DIR saves the windowed show from each root there (X11 and Wayland).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
[ -x "$build/demo-render" ] || { echo "test-portable: no $build/demo-render (build first)" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then exec sudo -E bash "$0" "$@"; fi
. "$src/scripts/release/desktop-packages.sh"
WORK=$(mktemp -d /tmp/zuv-portable.XXXXXX)
top_work=$WORK
# errexit holds inside the trap too: a job that has already ended (kill fails) must not turn a
# passing run's status into xargs's 123.
trap 'jobs -p | xargs -r kill 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$top_work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
roots="bash $src/scripts/debian-root.sh"
TIMES=0,16000,60000,101000
# Debian 11's Mesa 20.3 llvmpipe rounds differently from Debian 12's 22.3 and 13's 25.0: its frames
# are compared by their PSNR (46.7 dB and up were measured at these instants), the others byte for
# byte.
MIN_PSNR_BULLSEYE=40
start=$SECONDS

# --- the roots (made while the release builds) ---------------------------------------------------
for s in $PORTABLE_SUITES; do
  read -ra packages <<<"$(desktop_packages "$s")"
  ( $roots make "$s" desktop "${packages[@]}" && $roots make "$s" video "${packages[@]}" ffmpeg ) \
    >"$WORK/root-$s.out" 2>"$WORK/root-$s.err" &
done
$roots make bookworm deb --keep-debs "${DEB_ROOT_KEEP[@]}" \
  >"$WORK/root-deb.out" 2>"$WORK/root-deb.err" &

# --- the release, as a user makes it -------------------------------------------------------------
git clone -q "$src" "$WORK/tree" || fail "git clone of $src failed"
(cd "$WORK/tree" && bash scripts/release.sh --linux-only) >"$WORK/release.log" 2>&1 ||
  { tail -30 "$WORK/release.log"; fail "scripts/release.sh --linux-only failed in a clone"; }
version=$(sed -n 's/.*ShowVersion = "\([^"]*\)".*/\1/p' "$src"/app/*.cpp | head -1)
archive="$WORK/tree/dist/zuv-$version-linux-x86_64.tar.gz"
deb="$WORK/tree/dist/zuv_${version}_amd64.deb"
[ -f "$archive" ] && [ -f "$deb" ] || fail "the release made no $(basename "$archive") and $(basename "$deb"): $(ls "$WORK/tree/dist")"
echo "release in a clone: $((SECONDS - start)) s; $(basename "$archive") $(stat -c %s "$archive") bytes, $(basename "$deb") $(stat -c %s "$deb") bytes"
grep -E '^(demo|demo-render|lib/[^:]*): needs ' "$WORK/release.log" | sed 's/^/  /'

# The reference frames, from the build under test.
(cd "$src" && env -u DISPLAY "$build/demo-render" --at "$TIMES" --out "$WORK/reference" >/dev/null 2>&1) ||
  fail "the build's own demo-render failed"

wait
for s in $PORTABLE_SUITES deb; do
  [ -s "$WORK/root-$s.out" ] || { cat "$WORK/root-$s.err"; fail "the $s root could not be made"; }
done

# --- the archive in each root, side by side --------------------------------------------------------
# try_suite SUITE: run in a subshell, its output goes to $top_work/SUITE.log; exits 1 on the first
# fault. The servers it starts end with it (the show with its X server or compositor).
try_suite() {
  local s=$1 desktop video top status id size f t rms
  WORK=$top_work/$s
  mkdir -p "$WORK/home"
  XVFB_PID=0 DEMO_PID=0 PULSE_PID=0 WESTON_PID=0
  # shellcheck disable=SC2154  # p is the trap's own loop variable
  trap 'for p in $DEMO_PID $WESTON_PID $PULSE_PID $XVFB_PID; do [ $p -gt 0 ] && { kill $p 2>/dev/null || true; }; done' EXIT
  desktop=$(sed -n 1p "$top_work/root-$s.out")
  video=$(sed -n 2p "$top_work/root-$s.out")
  cp "$archive" "$WORK/home/"
  # inside ROOT CMD: a user's folder at /home/user, the archive unpacked there.
  inside() { local r=$1; shift; $roots run "$r" --bind "$WORK/home:/home/user" "$@"; }
  inside "$desktop" -- sh -c "cd /home/user && tar -xzf $(basename "$archive")" || fail "$s: tar -xzf failed"
  top=/home/user/$(basename "$archive" .tar.gz)
  # Every library the programs name is found: in lib/ or the system's.
  inside "$desktop" -- sh -c "ldd $top/demo $top/demo-render" >"$WORK/ldd" 2>&1 || true
  if grep -q 'not found' "$WORK/ldd"; then cat "$WORK/ldd"; fail "$s: libraries not found"; fi
  grep -q "$top/lib/libmpg123.so.0" "$WORK/ldd" || { cat "$WORK/ldd"; fail "$s: libmpg123 is not the archive's"; }
  # Frames from a working directory without data/.
  inside "$desktop" -- sh -c "cd /tmp && timeout 300 $top/demo-render --at $TIMES --out /home/user/frames" \
    >"$WORK/render.log" 2>&1 || { tail "$WORK/render.log"; fail "$s: demo-render --at failed"; }
  for t in ${TIMES//,/ }; do
    f=frame_$t.png
    [ -s "$WORK/home/frames/$f" ] || fail "$s: no $f"
    if [ "$s" = bullseye ]; then
      python3 "$src/tests/windows/frame_compare.py" "$top_work/reference/$f" "$WORK/home/frames/$f" \
        --max-pixels 480000 --max-level 255 --max-outliers 480000 --min-psnr $MIN_PSNR_BULLSEYE \
        >"$WORK/cmp" 2>&1 || { cat "$WORK/cmp"; fail "$s: $f is below $MIN_PSNR_BULLSEYE dB against the build's"; }
      echo "$s: $f against the build's (pixels differing, largest difference, -, PSNR dB): $(cat "$WORK/cmp")"
    else
      cmp -s "$top_work/reference/$f" "$WORK/home/frames/$f" || fail "$s: $f differs from the build's"
    fi
  done
  [ "$s" = bullseye ] || echo "$s: frames $TIMES byte for byte the build's"
  # No ffmpeg in a desktop's root: --video says how to get it.
  status=0
  inside "$desktop" -- sh -c "cd /home/user && $top/demo-render --video v.mp4 --from 60000 --to 61000 --size 320x240" \
    >"$WORK/noffmpeg.log" 2>&1 || status=$?
  [ $status = 1 ] || { cat "$WORK/noffmpeg.log"; fail "$s: --video without ffmpeg ended with $status, not 1"; }
  grep -q "apt-get install ffmpeg" "$WORK/noffmpeg.log" || { cat "$WORK/noffmpeg.log"; fail "$s: --video without ffmpeg does not name the package"; }
  echo "$s: --video without ffmpeg: $(grep -o 'cannot run ffmpeg[^;]*; install it ([^,]*' "$WORK/noffmpeg.log")"
  # The window, on an X server of this machine, and the sound through a sound server of this
  # machine (a private PulseAudio with a null sink, its socket bound into the root), which the
  # root's own libpulse talks to; SDL picks its sound driver as on a desktop.
  . "$src/tests/window/x_session.sh"
  start_xvfb
  . "$src/tests/support/pulse_session.sh"
  start_pulse
  inside "$desktop" --x11 --bind "$WORK/pulse/run/pulse:/run/zuv-pulse" --env PULSE_SERVER=unix:/run/zuv-pulse/native \
    -- sh -c "cd /tmp && exec $top/demo --windowed --start 16000" >"$WORK/demo.log" 2>&1 &
  DEMO_PID=$!
  id=$(find_window "...") || { tail "$WORK/demo.log"; fail "$s: the show's window did not appear"; }
  for _ in $(seq 1 100); do pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "demo"' && break; sleep 0.1; done
  pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "demo"' ||
    fail "$s: the show's sound did not reach the sound server: $(grep -v '^ALSA' "$WORK/demo.log" | tail -3)"
  timeout 2 parec -d zuv.monitor --file-format=wav "$WORK/sound.wav" || true
  rms=$(sox "$WORK/sound.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  awk -v r="${rms:-0}" 'BEGIN {exit !(r > 0.01)}' || fail "$s: the sound server's sink heard silence (RMS ${rms:-none})"
  echo "$s: the show's sound on the sound server (RMS amplitude $rms over 2 s of its sink)"
  size=$(window_size "$id")
  [ "$size" = 800x600 ] || fail "$s: the window is $size, not 800x600"
  if [ -n "${ZUV_SCREENSHOTS:-}" ]; then
    mkdir -p "$ZUV_SCREENSHOTS"
    ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 800x600 -i "$DISPLAY+$(xwininfo -id "$id" |
      awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}')" \
      -frames:v 1 "$ZUV_SCREENSHOTS/portable-$s-window.png" || echo "$s: no screenshot"
  fi
  kill -0 $DEMO_PID 2>/dev/null || fail "$s: the show ended early: $(tail -3 "$WORK/demo.log")"
  retry xdotool mousemove --window "$id" 400 300 click 1 2>/dev/null; sleep 0.3
  retry xdotool key --window "$id" Escape
  for _ in $(seq 1 100); do kill -0 $DEMO_PID 2>/dev/null || break; sleep 0.1; done
  kill -0 $DEMO_PID 2>/dev/null && fail "$s: Escape did not end the show"
  status=0; wait $DEMO_PID || status=$?
  [ $status = 0 ] || { tail "$WORK/demo.log"; fail "$s: the show ended on Escape with status $status"; }
  grep -q 'latency .* (reported by the sound system)' "$WORK/demo.log" ||
    { tail -3 "$WORK/demo.log"; fail "$s: the show did not get its sound's latency from the sound server"; }
  echo "$s: demo --windowed showed its 800x600 window on X and ended on Escape with status 0; $(grep -o 'sound output latency .*system)' "$WORK/demo.log")"
  # Wayland: the same window through a Weston of this machine (on the X server, so that it has a
  # seat with a keyboard), with SDL told to use Wayland; Escape reaches the show through Weston.
  local W=$WORK/wayland wid
  mkdir -p "$W"; chmod 700 "$W"
  XDG_RUNTIME_DIR=$W weston --backend=x11-backend.so --socket=wayland-zuv --width=1024 --height=768 \
    --idle-time=0 >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 1 100); do [ -S "$W/wayland-zuv" ] && break; sleep 0.1; done
  wid=$(find_window "Weston Compositor - screen0") || fail "$s: Weston did not start: $(tail -3 "$WORK/weston.log")"
  # Weston takes the X server's own input (XTEST), not events sent to its window, and only while it
  # has the X keyboard focus, which the X11 show before may have left on no window. Set once before
  # the show starts: a change of it later takes Weston's keyboard from the show's surface.
  retry xdotool windowfocus "$wid" 2>/dev/null || fail "$s: cannot give Weston the X keyboard focus"
  inside "$desktop" --bind "$W:/run/zuv-wayland" --env XDG_RUNTIME_DIR=/run/zuv-wayland \
    --env WAYLAND_DISPLAY=wayland-zuv --env SDL_VIDEODRIVER=wayland \
    -- sh -c "cd /tmp && exec $top/demo --windowed --start 16000" >"$WORK/wayland.log" 2>&1 &
  DEMO_PID=$!
  # The show says once which renderer it draws with when its window and context are up.
  for _ in $(seq 1 100); do grep -q 'software OpenGL renderer' "$WORK/wayland.log" && break; sleep 0.1; done
  grep -q 'software OpenGL renderer' "$WORK/wayland.log" || fail "$s: the show did not start on Wayland: $(grep -v '^ALSA' "$WORK/wayland.log" | tail -3)"
  sleep 2
  kill -0 $DEMO_PID 2>/dev/null || fail "$s: the show ended early on Wayland: $(grep -v '^ALSA' "$WORK/wayland.log" | tail -3)"
  if [ -n "${ZUV_SCREENSHOTS:-}" ]; then
    ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size 1024x768 -i "$DISPLAY+0,0" -frames:v 1 \
      "$ZUV_SCREENSHOTS/portable-$s-wayland.png" || echo "$s: no screenshot"
  fi
  # The pointer moved over the show's surface, a click to give it Weston's keyboard, then the key.
  for _ in 1 2 3 4 5; do
    kill -0 $DEMO_PID 2>/dev/null || break
    # Weston follows the pointer by its motion: a pointer already at the spot would not count.
    retry xdotool mousemove --window "$wid" 300 300 sleep 0.1 mousemove --window "$wid" 500 400 click 1 \
      2>/dev/null; sleep 0.3
    xdotool key Escape 2>/dev/null; sleep 1
  done
  kill -0 $DEMO_PID 2>/dev/null && fail "$s: Escape did not end the show on Wayland: $(grep -v "^ALSA" "$WORK/wayland.log" | tail -5)"
  status=0; wait $DEMO_PID || status=$?
  [ $status = 0 ] || { tail "$WORK/wayland.log"; fail "$s: the show ended on Escape on Wayland with status $status"; }
  grep -q '[1-9][0-9]* frames drawn' "$WORK/wayland.log" || fail "$s: the show drew no frame on Wayland"
  echo "$s: demo --windowed on Wayland (Weston): $(grep -o '[0-9]* frames drawn' "$WORK/wayland.log"), ended on Escape with status 0"
  kill $WESTON_PID 2>/dev/null; wait $WESTON_PID 2>/dev/null || true
  # A second of video with the root's own ffmpeg.
  inside "$video" -- sh -c "cd /home/user && tar -xzf $(basename "$archive") &&
      timeout 300 $top/demo-render --video v.mp4 --from 60000 --to 61000 --size 320x240 --fps 30 &&
      ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 v.mp4 &&
      ffmpeg -version | head -1" >"$WORK/video.log" 2>&1 || { tail "$WORK/video.log"; fail "$s: demo-render --video with the root's ffmpeg failed"; }
  grep -q '^h264,320,240,30$' "$WORK/video.log" || { cat "$WORK/video.log"; fail "$s: the video is not 30 frames of 320x240 H.264"; }
  grep -q '^mp3,' "$WORK/video.log" || { cat "$WORK/video.log"; fail "$s: the video has not the track's MP3 as its sound"; }
  echo "$s: demo-render --video: 30 frames of 320x240 H.264 with the track's MP3, by $(grep -o '^ffmpeg version [^ ]*' "$WORK/video.log")"
}

# Side by side where the cores allow (each root runs an X server, a compositor and llvmpipe's
# threads); one at a time on a small machine, after the package's part.
side_by_side=0
[ "$(nproc)" -ge 6 ] && side_by_side=1
if [ $side_by_side = 1 ]; then
  for s in $PORTABLE_SUITES; do
    (try_suite "$s") >"$top_work/$s.log" 2>&1 &
    eval "pid_$s=$!"
  done
fi

# --- the Debian package, meanwhile ---------------------------------------------------------------
status=0
lintian --fail-on error "$deb" >"$WORK/lintian" 2>&1 || { cat "$WORK/lintian"; echo "FAIL: lintian finds errors in $(basename "$deb")"; status=1; }
echo "lintian $(basename "$deb"): $(grep -cE '^E:' "$WORK/lintian" || true) errors, $(grep -cE '^W:' "$WORK/lintian" || true) warnings"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
debroot=$WORK/debroot
cp -a "$(sed -n 1p "$WORK/root-deb.out")" "$debroot"
mkdir -p "$WORK/debhome"
cp "$deb" "$WORK/debhome/"
if $roots run "$debroot" --bind "$WORK/debhome:/home/user" -- sh -c "
    apt-get -q -y -o DPkg::Lock::Timeout=900 install /home/user/$(basename "$deb") &&
    command -v zuv zuv-render && test -f /usr/share/applications/zuv.desktop &&
    test -f /usr/share/icons/hicolor/256x256/apps/zuv.png &&
    cd / && zuv-render --at 60000 --out /home/user/frames" >"$WORK/deb.log" 2>&1 &&
   cmp -s "$WORK/debhome/frames/frame_60000.png" "$WORK/reference/frame_60000.png"; then
  echo "deb: apt install in a fresh Debian 12 root, zuv and zuv-render on PATH, the menu entry and icon, the build's frame at 60000 ms"
else
  tail -20 "$WORK/deb.log"; echo "FAIL: the package, installed in a fresh Debian 12 root, does not draw the build's frame"; status=1
fi
rm -rf "$debroot"

for s in $PORTABLE_SUITES; do
  if [ $side_by_side = 1 ]; then pid=pid_$s; wait "${!pid}"; else (try_suite "$s") >"$WORK/$s.log" 2>&1; fi &&
    { sed 's/^/  /' "$WORK/$s.log"; echo "ok: Debian $s"; } ||
    { sed 's/^/  /' "$WORK/$s.log"; echo "FAIL: the archive on Debian $s"; status=1; }
done
echo "test-portable: $((SECONDS - start)) s"
exit $status

#!/usr/bin/env bash
# The web build against the native one; prints figures, asserts nothing.
#   frame rate: the same stretch (START ms, SECONDS long, muted) at 800x600 in headless Chromium
#               (SwiftShader) and in `demo --windowed` under Xvfb (llvmpipe), one run each;
#   frame time: the time each build takes to make a frame, both unthrottled: the native window
#               under Xvfb is, the browser's animation frames are held to 60 Hz, so the web build
#               is played again in a Chromium without that limit (the goal is measured by this);
#   first frame: opening the page to the show's first frame when the click comes at once;
#   bytes: the site's files as served plainly and as their .gz copies (what a server that serves
#          them with Content-Encoding: gzip sends).
# Goals it reports against: half the native build's speed (by the frame times), a first frame within 3 s, under 6 MB over
# the wire.
#   bench/web.sh [START_MS [SECONDS]]       (site: ZUV_WEB_SITE=DIR, default build-web/site;
#                                            native build: ZUV_LINUX_BUILD=DIR, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start_ms=${1:-45000} seconds=${2:-20}
site=$(cd "${ZUV_WEB_SITE:-$root/build-web/site}" && pwd)
linux_build=${ZUV_LINUX_BUILD:-$root/build}
WORK=$(mktemp -d) XVFB_PID=0
fail() { echo "web.sh: $*" >&2; exit 1; }
# shellcheck source=../tests/web/tools.sh
. "$root/tests/web/tools.sh"
# shellcheck source=../tests/window/x_session.sh
. "$root/tests/window/x_session.sh"
trap 'stop_servers; [ "$XVFB_PID" = 0 ] || kill "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
[ -f "$site/demo.wasm" ] || fail "no site in $site (scripts/build-web.sh builds one)"
[ -x "$linux_build/demo" ] || fail "no $linux_build/demo"
install_web_tools
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== bytes"
plain=0 packed=0
for f in index.html show.js show.css demo.js demo.wasm demo.data; do
  p=$(stat -c %s "$site/$f")
  if [ -f "$site/$f.gz" ]; then g=$(stat -c %s "$site/$f.gz"); else g=$(gzip -9 -n -c "$site/$f" | wc -c); fi
  plain=$((plain + p)) packed=$((packed + g))
  printf '  %-11s %9d bytes, gzip %9d\n' "$f" "$p" "$g"
done
awk -v p=$plain -v g=$packed 'BEGIN { printf "  total       %9d bytes (%.2f MB), gzip %d (%.2f MB); goal under 6 MB over the wire\n", p, p / 1e6, g, g / 1e6 }'

echo "== native: $linux_build/demo --windowed --mute --start $start_ms, $seconds s under Xvfb"
start_xvfb
(cd "$root" && exec "$linux_build/demo" --windowed --mute --start "$start_ms" >"$WORK/native" 2>&1) &
pid=$!
sleep "$seconds"
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" || true
native=$(grep "frames drawn" "$WORK/native" | tail -n 1 || true)
echo "  $native"
native_fps=$(sed -n 's/.* \([0-9.]*\) fps on average.*/\1/p' <<<"$native")

echo "== web: ?start=$start_ms&mute, $seconds s in headless Chromium"
base=$(serve_folder "$site")
NODE_PATH=$WEB_NODE_PATH ZUV_WEB_URL=$base node "$root/bench/web_page.js" "$start_ms" "$seconds" | tee "$WORK/web" | sed 's/^/  /'
web_fps=$(sed -n 's/^playback: .* s, \([0-9.]*\) fps;.*/\1/p' "$WORK/web")
free_fps=$(sed -n 's/^unthrottled: .* s, \([0-9.]*\) fps;.*/\1/p' "$WORK/web")
first=$(sed -n 's/.*first frame of the show at \([0-9.]*\) s.*/\1/p' "$WORK/web")
echo "== against the goals"
awk -v w="$web_fps" -v u="$free_fps" -v n="$native_fps" -v f="$first" 'BEGIN {
  printf "  frame rate: web %.1f fps, native %.1f fps: %.2fx native (the page draws at most one frame per\n", w, n, (n > 0 ? w / n : 0)
  printf "    animation frame, 60 fps here, where the native window under Xvfb is unthrottled)\n"
  printf "  frame time, both unthrottled: web %.2f ms (%.1f fps), native %.2f ms: native / web = %.2fx\n", (u > 0 ? 1000 / u : 0), u, (n > 0 ? 1000 / n : 0), (u > 0 && n > 0 ? u / n : 0)
  printf "    (goal 0.5x, measured by this ratio)\n"
  printf "  first frame: %.2f s after opening the page (goal 3 s)\n", f }'

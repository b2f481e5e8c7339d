#!/usr/bin/env bash
# The web build's tests: builds the site (scripts/build-web.sh; ZUV_WEB_SITE=DIR uses a site
# already built there), installs Debian's chromium and npm's playwright-core (pinned, into
# ~/.cache/zuv-web-test, never into the repository), serves the site on 127.0.0.1 with a plain
# static server and runs the browser tests of tests/web/ in headless Chromium: frames against the
# show's reference frames (tests/reference/), the page as a person uses it, and the release's web
# zip unpacked and served. Stops everything it started. Run from anywhere after a Linux build in build/
# (ZUV_LINUX_BUILD=DIR for another); ZUV_WEB_SHOTS=DIR keeps the screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_build=${ZUV_LINUX_BUILD:-$root/build}
WORK=$(mktemp -d)
fail() { echo "test-web.sh: $*" >&2; exit 1; }
# shellcheck source=../tests/web/tools.sh
. "$root/tests/web/tools.sh"
trap 'stop_servers; rm -rf "$WORK"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

[ -x "$linux_build/demo-render" ] ||
  fail "no $linux_build/demo-render: build the Linux build first (./test.sh does), or set ZUV_LINUX_BUILD"

if [ -n "${ZUV_WEB_SITE:-}" ]; then
  site=$(cd "$ZUV_WEB_SITE" && pwd)
else
  start=$SECONDS
  site=$(bash "$root/scripts/build-web.sh" "$root/build-web" | tail -n 1)
  echo "test-web.sh: scripts/build-web.sh took $((SECONDS - start)) s"
fi
for f in index.html show.js show.css serve.py demo.js demo.wasm demo.data; do
  [ -f "$site/$f" ] || fail "the site $site has no $f"
done
install_web_tools

mkdir -p "$WORK/serve"
ln -s "$site" "$WORK/serve/site"
site_without "$site" "$WORK/serve/no-data" demo.data
base=$(serve_folder "$WORK/serve")
echo "test-web.sh: serving $site at ${base}site/"
served=$(serve_with_gzip "$site")
echo "test-web.sh: serving $site with its .gz copies (serve.py) at $served"

status=0
# One file at a time, so that two Chromiums never share the cores (Debian 12's Node 18 has no
# --test-concurrency).
for file in page player frames; do
  NODE_PATH=$WEB_NODE_PATH ZUV_WEB_URL="${base}site/" ZUV_WEB_NODATA_URL="${base}no-data/" \
    ZUV_WEB_SERVED_URL="$served" \
    node --test --test-reporter=spec "$root/tests/web/$file.test.js" || status=$?
done

# Picture and sound in step through a real sound server, at rest and with every core busy, and the
# sound unbroken by a busy page (headful Chromium under a private Xvfb and PulseAudio).
if [ "${ZUV_SKIP_WEB_SYNC:-0}" != 1 ]; then
  for case in rest load dropouts; do
    echo "test-web.sh: sync $case"
    NODE_PATH=$WEB_NODE_PATH bash "$root/tests/web/sync.sh" "${base}site/" "$linux_build/demo-render" "$case" || status=$?
  done
fi

# The release's web zip as users make it and serve it.
if [ "${ZUV_SKIP_WEB_ZIP:-0}" != 1 ]; then
  bash "$root/tests/release/release_command_test.sh" web "$root" "$linux_build" || status=$?
fi
exit $status

# shellcheck shell=bash
# Sourced by scripts/test-web.sh and bench/web.sh: Debian's Chromium, npm's playwright-core and
# pngjs (pinned, into a folder outside the repository), a plain static server on 127.0.0.1, and
# the site copies the tests serve.
# The sourcing script defines WORK (a scratch folder) and fail().

# The newest that still runs on Debian 12's Node.js 18 (1.62 and later want Node 20).
PlaywrightVersion=1.61.1
PngjsVersion=7.0.0
WEB_TOOLS=${ZUV_WEB_TOOLS:-${XDG_CACHE_HOME:-$HOME/.cache}/zuv-web-test}

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Chromium from Debian and the Node packages the tests use; exports ZUV_CHROMIUM and sets
# WEB_NODE_PATH, the NODE_PATH for the tests' node (not exported: emcc's own node needs another).
install_web_tools() {
  if [ -z "${ZUV_CHROMIUM:-}" ]; then
    if ! [ -x /usr/bin/chromium ]; then
      as_root apt-get update -qq >/dev/null
      DEBIAN_FRONTEND=noninteractive as_root apt-get -o DPkg::Lock::Timeout=900 install -y -qq chromium >/dev/null ||
        fail "cannot install Debian's chromium"
    fi
    ZUV_CHROMIUM=/usr/bin/chromium
  fi
  export ZUV_CHROMIUM
  command -v node >/dev/null && command -v npm >/dev/null ||
    fail "the browser tests need Node.js and npm (apt-get install nodejs npm)"
  local want="playwright-core@$PlaywrightVersion pngjs@$PngjsVersion" have
  have=$(cat "$WEB_TOOLS/installed" 2>/dev/null || true)
  if [ "$have" != "$want" ] || ! [ -d "$WEB_TOOLS/node_modules/playwright-core" ]; then
    mkdir -p "$WEB_TOOLS"
    [ -f "$WEB_TOOLS/package.json" ] || echo '{"name": "zuv-web-test", "private": true}' >"$WEB_TOOLS/package.json"
    # playwright-core downloads no browser of its own (Debian's is used).
    # shellcheck disable=SC2086  # two package names
    (cd "$WEB_TOOLS" && npm install --no-audit --no-fund --save-exact $want >npm.log 2>&1) ||
      fail "npm install $want failed: $(tail -5 "$WEB_TOOLS/npm.log")"
    echo "$want" >"$WEB_TOOLS/installed"
  fi
  # shellcheck disable=SC2034  # read by the sourcing script
  WEB_NODE_PATH="$WEB_TOOLS/node_modules"
}

# Serves FOLDER on 127.0.0.1 with Python's plain static server on a free port; prints the
# base address. Called as base=$(serve_folder DIR), so the server's process id goes to a file
# in WORK, where stop_servers finds it.
serve_folder() {
  local folder=$1 port log
  log="$WORK/server-$(basename "$folder")-$RANDOM.log"
  for _ in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 -m http.server --bind 127.0.0.1 --directory "$folder" "$port" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 50); do
      if python3 -c "import urllib.request, sys; urllib.request.urlopen('http://127.0.0.1:$port/', timeout=2)" 2>/dev/null; then
        echo "$pid" >>"$WORK/server-pids"
        echo "http://127.0.0.1:$port/"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  fail "no static server could start for $folder: $(tail -3 "$log")"
}

# Serves the site FOLDER with its own serve.py (the .gz copies sent precompressed) on a free port;
# prints the base address. Its process id goes where stop_servers finds it.
serve_with_gzip() {
  local folder=$1 port log
  log="$WORK/served-$RANDOM.log"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$folder/serve.py" "$port" --bind 127.0.0.1 >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 50); do
    if python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/', timeout=2)" 2>/dev/null; then
      echo "$pid" >>"$WORK/server-pids"
      echo "http://127.0.0.1:$port/"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  fail "serve.py did not start: $(tail -3 "$log")"
}

stop_servers() {
  local pid
  [ -f "$WORK/server-pids" ] || return 0
  while read -r pid; do
    kill "$pid" 2>/dev/null || true
  done <"$WORK/server-pids"
  rm -f "$WORK/server-pids"
}

# A copy of the site SITE in TO without FILE (and its .gz): links to the rest.
site_without() {
  local site=$1 to=$2 file=$3 f
  mkdir -p "$to"
  for f in "$site"/*; do
    case "$(basename "$f")" in "$file"|"$file.gz") continue ;; esac
    ln -s "$(cd "$(dirname "$f")" && pwd)/$(basename "$f")" "$to/$(basename "$f")"
  done
}

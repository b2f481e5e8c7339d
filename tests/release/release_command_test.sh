#!/usr/bin/env bash
# The release command as a user runs it, and its archives as users use them: a copy of the source
# tree with no build folder in it, `bash scripts/release.sh` there (`--linux-only` when no Windows
# toolchain is wanted, no arguments otherwise), then every archive it made unpacked into an empty
# folder and its programs started from another one: --help, and a frame that must be the one the
# reference build draws. The Windows zip also: every DLL its programs import is in it or Windows'
# own, every licence text of the libraries is there, no ffmpeg.exe, a CRLF README, stripped programs.
# The web zip: the site with .gz copies of its files, the libraries' licence texts and a README;
# with `web`, also served from an empty folder by a plain static server and played in Chromium.
#   release_command_test.sh linux SOURCE_DIR LINUX_BUILD   release.sh --linux-only
#   release_command_test.sh web   SOURCE_DIR LINUX_BUILD   release.sh --web-only (scripts/test-web.sh)
#   release_command_test.sh all   SOURCE_DIR LINUX_BUILD   release.sh (under Wine for the zip)
set -euo pipefail
kind=$1 src=$(cd "$2" && pwd) reference_build=$(cd "$3" && pwd)
WORK=$(mktemp -d) XVFB_PID=0
work=$WORK
fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
if [ "$kind" = all ]; then
  . "$src/tests/window/x_session.sh"
  . "$src/tests/windows/wine_session.sh"
  trap 'wine_session_end >/dev/null 2>&1; rm -rf "$work"' EXIT
  wine_session_start
fi

. "$src/tests/support/clean_tree.sh"
copy_clean_tree "$src" "$work/tree"
args=()
[ "$kind" = linux ] && args=(--linux-only)
[ "$kind" = web ] && args=(--web-only)
start=$SECONDS
(cd "$work/tree" && bash scripts/release.sh "${args[@]}") >"$work/release.log" 2>&1 ||
  { tail -40 "$work/release.log"; fail "scripts/release.sh ${args[*]} failed"; }
echo "scripts/release.sh ${args[*]}: $((SECONDS - start)) s"

# The reference frame, from the build under test.
(cd "$src" && "$reference_build/demo-render" --at 60000 --out "$work/reference" >/dev/null 2>&1) ||
  fail "the build's own demo-render failed"

# Unpacks ARCHIVE into an empty folder and prints the one folder it holds.
unpack() {
  local archive=$1 to
  to="$work/unpacked-$(basename "$1")"
  mkdir "$to"
  case "$archive" in
    *.tar.gz) tar -C "$to" -xzf "$archive" ;;
    *.zip) (cd "$to" && unzip -q "$archive") ;;
  esac
  local folders=("$to"/*)
  [ ${#folders[@]} = 1 ] && [ -d "${folders[0]}" ] || fail "$(basename "$archive") does not hold one folder"
  for f in README.txt data/music/track.mp3 data/textures/zuv.png data/3d/torus.obj; do
    [ -f "${folders[0]}/$f" ] || fail "$(basename "$archive") has no $f"
  done
  echo "${folders[0]}"
}

# From a working directory with no data/ of its own: --help of both programs, and one frame.
#   run_programs LABEL FOLDER SUFFIX [LAUNCHER...]
run_programs() {
  local label=$1 top=$2 suffix=$3; shift 3
  local elsewhere="$work/elsewhere-$label" p
  mkdir "$elsewhere"
  for p in demo demo-render; do
    (cd "$elsewhere" && "$@" "$top/$p$suffix" --help >"$work/help" 2>&1) ||
      { cat "$work/help"; fail "$label: $p$suffix --help failed"; }
    grep -q "usage: $p" "$work/help" || { cat "$work/help"; fail "$label: $p$suffix --help printed no usage"; }
  done
  (cd "$elsewhere" && "$@" "$top/demo-render$suffix" --at 60000 --out frames >"$work/log" 2>&1) ||
    { cat "$work/log"; fail "$label: demo-render$suffix from the archive failed"; }
  [ -s "$elsewhere/frames/frame_60000.png" ] || fail "$label: no frame written"
}

version=$(sed -n 's/.*ShowVersion = "\([^"]*\)".*/\1/p' "$src"/app/*.cpp | head -1)

# --- Web -----------------------------------------------------------------------------------------
# Unpacks the web zip into an empty folder and checks what it holds; prints the site's folder.
check_web_zip() {
  local archive="$work/tree/dist/zuv-$version-web.zip" to="$work/unpacked-web" f prefix
  [ -f "$archive" ] || fail "no $(basename "$archive") in dist/: $(ls "$work/tree/dist")"
  mkdir "$to"
  (cd "$to" && unzip -q "$archive")
  local folders=("$to"/*)
  [ ${#folders[@]} = 1 ] && [ -d "${folders[0]}" ] || fail "$(basename "$archive") does not hold one folder"
  for f in README.txt index.html show.js show.css demo.js demo.wasm demo.data; do
    [ -f "${folders[0]}/$f" ] || fail "$(basename "$archive") has no $f"
  done
  for f in index.html show.js show.css demo.js demo.wasm demo.data; do
    gzip -dc "${folders[0]}/$f.gz" 2>/dev/null | cmp -s - "${folders[0]}/$f" ||
      fail "$(basename "$archive"): $f.gz is missing or not $f compressed"
  done
  grep -q 'python3 -m http.server' "${folders[0]}/README.txt" || fail "the web README names no static server"
  grep -q 'file://' "${folders[0]}/README.txt" || fail "the web README does not say that file:// does not work"
  prefix=$(bash "$src/scripts/web-deps.sh" 2>/dev/null | tail -n 1)
  ls "$prefix"/share/licences/* >/dev/null 2>&1 || fail "no licence texts in $prefix/share/licences"
  for f in "$prefix"/share/licences/*; do
    cmp -s "$f" "${folders[0]}/licences/$(basename "$f")" || fail "the web zip lacks licences/$(basename "$f")"
  done
  echo "${folders[0]}"
}

if [ "$kind" = web ]; then
  site=$(check_web_zip)
  archive="$work/tree/dist/zuv-$version-web.zip"
  echo "$(basename "$archive"): $(stat -c %s "$archive") bytes, $(unzip -Z1 "$archive" | grep -vc '/$') files"
  # Served as a user serves it, by a plain static server from the unpacked folder.
  WORK=$work
  # shellcheck source=../web/tools.sh
  . "$src/tests/web/tools.sh"
  trap 'stop_servers; rm -rf "$work"' EXIT
  install_web_tools
  base=$(serve_folder "$site")
  NODE_PATH=$WEB_NODE_PATH ZUV_WEB_URL=$base node --test --test-reporter=spec "$src/tests/web/served.test.js" ||
    fail "the web zip, unpacked and served, does not play"
  echo "ok: $(basename "$archive") unpacks, is served by a plain static server and plays"
  exit 0
fi

# --- Linux ---------------------------------------------------------------------------------------
archive="$work/tree/dist/zuv-$version-linux-x86_64.tar.gz"
[ -f "$archive" ] || fail "no $(basename "$archive") in dist/: $(ls "$work/tree/dist")"
top=$(unpack "$archive")
for p in demo demo-render; do
  missing=$(ldd "$top/$p" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$p needs libraries that are not installed: $missing"
done
run_programs linux "$top" ""
cmp "$work/elsewhere-linux/frames/frame_60000.png" "$work/reference/frame_60000.png" ||
  fail "the Linux archive's frame differs from the build's"
echo "ok: $(basename "$archive") ($(stat -c %s "$archive") bytes) unpacks, starts and draws the build's frame"

[ "$kind" = all ] || exit 0

# --- Web (its files; scripts/test-web.sh plays it) -----------------------------------------------
check_web_zip >/dev/null
echo "ok: zuv-$version-web.zip holds the site, its .gz copies, the licences and a README"

# --- Windows -------------------------------------------------------------------------------------
archive="$work/tree/dist/zuv-$version-windows-x86_64.zip"
[ -f "$archive" ] || fail "no $(basename "$archive") in dist/: $(ls "$work/tree/dist")"
top=$(unpack "$archive")
size=$(stat -c %s "$archive")
echo "$(basename "$archive"): $size bytes, $(unzip -Z1 "$archive" | grep -vc '/$') files"
unzip -Z1 "$archive" | grep -v '/data/.' | grep -v '/$' | sed "s|^$(basename "$archive" .zip)/|  |"
echo "imports:"
bash "$src/scripts/release/windows-imports.sh" "$top" >"$work/imports" ||
  { cat "$work/imports"; fail "the zip's programs import DLLs that are neither in it nor part of Windows"; }
sed 's/^/  /' "$work/imports"
ls "$top"/*.dll >/dev/null 2>&1 || fail "the zip holds no DLL"
# Every licence text the libraries came with.
prefix=$(bash "$src/scripts/windows-deps.sh" 2>/dev/null | tail -n 1)
ls "$prefix"/share/licences/* >/dev/null 2>&1 || fail "no licence texts in $prefix/share/licences"
for f in "$prefix"/share/licences/*; do
  cmp -s "$f" "$top/licences/$(basename "$f")" || fail "the zip lacks licences/$(basename "$f")"
done
if unzip -Z1 "$archive" | grep -qi 'ffmpeg\.exe'; then fail "the zip bundles ffmpeg.exe"; fi
# Notepad of older Windows shows a file with bare LF line ends as one long line.
lines=$(wc -l <"$top/README.txt")
[ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$top/README.txt")" = "$lines" ] ||
  fail "README.txt does not end every line with CRLF"
# Stripped programs and DLLs with the data come to about 8 MB; unstripped ones to several times that.
[ "$size" -lt $((12 * 1024 * 1024)) ] || fail "the zip has $size bytes: are the programs stripped?"
run_programs windows "$top" .exe wine
# Another zlib may pack the same pixels into other bytes: the pixels are compared (60000 ms draws no
# GLU sphere, so every one of them is the Linux build's).
"$src/tests/windows/frame_compare.py" "$work/elsewhere-windows/frames/frame_60000.png" "$work/reference/frame_60000.png" ||
  fail "the zip's frame differs from the Linux build's"
echo "ok: $(basename "$archive") unpacks, starts and draws the build's frame"

#!/usr/bin/env bash
# Fetches a Windows ffmpeg.exe for the tests under Wine (Debian has none) and prints its path.
# It comes from the npm package @ffmpeg-installer/win32-x64 (a static ffmpeg 4.1 build, GPL), into
# a cache outside the work tree; it is never committed nor bundled in a release.
#   ${ZUV_FFMPEG_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zuv-ffmpeg-win}/ffmpeg.exe
# The package's version and npm integrity are pinned here, and so is the program's own hash.
set -euo pipefail
PACKAGE=@ffmpeg-installer/win32-x64
VERSION=4.1.0
INTEGRITY=sha512-Drt5u2vzDnIONf4ZEkKtFlbvwj6rI3kxw1Ck9fpudmtgaZIHD4ucsWB2lCZBXRxJgXR+2IMSti+4rtM4C4rXgg==
EXE_SHA256=c8abc49e7be62dde8e12972af373959e0076a7b8dc8040eb45978e0608f8781e

cache=${ZUV_FFMPEG_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zuv-ffmpeg-win}
exe=$cache/ffmpeg.exe
mkdir -p "$cache"
exec 9>"$cache/lock"
flock -w 600 9
if [ -f "$exe" ] && echo "$EXE_SHA256  $exe" | sha256sum -c --status; then
    echo "$exe"
    exit 0
fi
command -v npm >/dev/null || { echo "windows_ffmpeg.sh: npm is needed (apt-get install npm)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# npm pack fetches the package's tarball without installing it (the package is for win32 only) and
# checks it against the registry's integrity; the pinned one is checked here as well.
(cd "$work" && npm pack --silent "$PACKAGE@$VERSION" >/dev/null)
tarball=$(ls "$work"/*.tgz)
got="sha512-$(python3 -c 'import base64, hashlib, sys; print(base64.b64encode(hashlib.sha512(open(sys.argv[1], "rb").read()).digest()).decode())' "$tarball")"
[ "$got" = "$INTEGRITY" ] || { echo "windows_ffmpeg.sh: $PACKAGE@$VERSION has integrity $got, not $INTEGRITY" >&2; exit 1; }
tar -xzf "$tarball" -C "$work" package/ffmpeg.exe
echo "$EXE_SHA256  $work/package/ffmpeg.exe" | sha256sum -c --status ||
    { echo "windows_ffmpeg.sh: ffmpeg.exe in $PACKAGE@$VERSION is not the expected program" >&2; exit 1; }
mv "$work/package/ffmpeg.exe" "$exe.part" && mv "$exe.part" "$exe"
echo "$exe"

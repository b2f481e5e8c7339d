#!/usr/bin/env bash
# Makes the release archives in dist/:
#   zuv-<version>-linux-x86_64.tar.gz    demo, demo-render, render-*.sh, data/, README.txt
#   zuv-<version>-windows-x86_64.zip     demo.exe, demo-render.exe, DLLs, data/, README.txt, licences/
#   zuv-<version>-web.zip                the static site (with .gz copies), README.txt, licences/
#
#   scripts/release.sh                     builds all three (Release) and packs them
#   scripts/release.sh --linux-only        only the Linux archive (likewise --windows-only, --web-only)
#   scripts/release.sh --linux-build DIR --windows-build DIR --web-site DIR --out DIR
#                                          packs programs (a site) already built in those folders
#
# The Windows build needs the cross toolchain and libraries of scripts/windows-deps.sh, the web
# build those of scripts/web-deps.sh (scripts/build-web.sh builds them).
# No encoder program is bundled: the README.txt says where to get ffmpeg.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/dist"
linux=1 windows=1 web=1
linux_build="" windows_build="" web_site=""
while [ $# -gt 0 ]; do
  case "$1" in
    --linux-only) windows=0 web=0 ;;
    --windows-only) linux=0 web=0 ;;
    --web-only) linux=0 windows=0 ;;
    --linux-build) linux_build=$2; shift ;;
    --windows-build) windows_build=$2; shift ;;
    --web-site) web_site=$2; shift ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$(sed -n 's/.*ShowVersion = "\([^"]*\)".*/\1/p' "$root"/app/*.cpp | head -1)
[ -n "$version" ] || { echo "release.sh: cannot find the show's version in app/" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Packages a Linux program needs at run time, for the README: the package of every shared library
# the programs name, plus the OpenGL driver (loaded at run time, so no program names it).
linux_packages() {
  local lib pkg
  for bin in "$@"; do objdump -p "$bin" | awk '/NEEDED/{print $2}'; done | sort -u |
    while read -r lib; do
      pkg=$(dpkg -S "/usr/lib/x86_64-linux-gnu/$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
      case "$pkg" in ""|libc6|libgcc-s1) ;; *) echo "$pkg" ;; esac
    done
  echo libgl1-mesa-dri
}

if [ $linux = 1 ]; then
  if [ -z "$linux_build" ]; then
    linux_build="$root/build-release-linux"
    cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DDEMO_BUILD_TESTS=OFF \
          -DDEMO_BUILD_TOOLS=OFF -DDEMO_BUILD_BENCHES=OFF >/dev/null
    cmake --build "$linux_build" -j"$(nproc)" --target demo demo-render
  fi
  name="zuv-$version-linux-x86_64"
  dir="$stage/$name"
  mkdir -p "$dir"
  for p in demo demo-render; do
    [ -x "$linux_build/$p" ] || { echo "release.sh: no $linux_build/$p" >&2; exit 1; }
    strip -o "$dir/$p" "$linux_build/$p"
  done
  # A render spread over machines (Slurm, ssh) and the join of its parts.
  for s in render-common.sh render-join.sh render-slurm.sh render-ssh.sh; do
    install -m 755 "$root/scripts/$s" "$dir/$s"
  done
  cp -r "$root/data" "$dir/data"
  packages=$(linux_packages "$dir/demo" "$dir/demo-render" | sort -u | tr '\n' ' ')
  sed -e "s/@VERSION@/$version/g" -e "s/@PACKAGES@/$packages/" \
      "$root/scripts/release/README-linux.txt" > "$dir/README.txt"
  tar -C "$stage" -czf "$out/$name.tar.gz" "$name"
  echo "$out/$name.tar.gz"
fi

if [ $windows = 1 ]; then
  if [ -z "$windows_build" ]; then
    prefix=$(bash "$root/scripts/windows-deps.sh" | tail -1)
    windows_build="$root/build-release-windows"
    cmake -S "$root" -B "$windows_build" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZUV_WINDOWS_PREFIX="$prefix" \
          -DDEMO_BUILD_TESTS=OFF -DDEMO_BUILD_TOOLS=OFF -DDEMO_BUILD_BENCHES=OFF >/dev/null
    cmake --build "$windows_build" -j"$(nproc)" --target demo demo-render
  fi
  name="zuv-$version-windows-x86_64"
  dir="$stage/$name"
  mkdir -p "$dir/licences"
  for p in demo.exe demo-render.exe; do
    [ -f "$windows_build/$p" ] || { echo "release.sh: no $windows_build/$p" >&2; exit 1; }
    x86_64-w64-mingw32-strip -o "$dir/$p" "$windows_build/$p"
  done
  # The DLLs the build put beside the programs (the LGPL libraries stay replaceable that way).
  for dll in "$windows_build"/*.dll; do
    [ -e "$dll" ] || continue
    x86_64-w64-mingw32-strip -o "$dir/$(basename "$dll")" "$dll"
  done
  cp -r "$root/data" "$dir/data"
  # The libraries' licence texts go wherever their code goes.
  ls "$windows_build"/licences/* >/dev/null 2>&1 ||
    { echo "release.sh: no licence texts in $windows_build/licences" >&2; exit 1; }
  cp "$windows_build"/licences/* "$dir/licences/"
  # A zip whose programs cannot start is never made: every DLL they import is in it or Windows' own.
  bash "$root/scripts/release/windows-imports.sh" "$dir" >&2 ||
    { echo "release.sh: the Windows programs would not start from the zip" >&2; exit 1; }
  sed -e "s/@VERSION@/$version/g" "$root/scripts/release/README-windows.txt" |
    sed 's/$/\r/' > "$dir/README.txt"
  rm -f "$out/$name.zip"
  (cd "$stage" && zip -qr -9 "$out/$name.zip" "$name")
  echo "$out/$name.zip"
fi

if [ $web = 1 ]; then
  if [ -z "$web_site" ]; then
    web_site=$(bash "$root/scripts/build-web.sh" "$root/build-release-web" | tail -n 1)
  fi
  [ -d "$web_site" ] || { echo "release.sh: no site folder $web_site" >&2; exit 1; }
  name="zuv-$version-web"
  dir="$stage/$name"
  mkdir -p "$dir/licences"
  for f in index.html show.js show.css demo.js demo.wasm demo.data; do
    [ -f "$web_site/$f" ] || { echo "release.sh: the site $web_site has no $f" >&2; exit 1; }
  done
  cp -r "$web_site"/. "$dir/"
  # Every file a server may send compressed has a .gz copy of the same bytes beside it.
  for f in "$dir"/*; do
    case "$f" in *.gz) continue ;; esac
    [ -f "$f" ] || continue
    if ! [ -f "$f.gz" ] || ! gzip -dc "$f.gz" | cmp -s - "$f"; then gzip -9 -n -c "$f" >"$f.gz"; fi
  done
  # The web libraries' licence texts go wherever their code goes.
  prefix=$(bash "$root/scripts/web-deps.sh" | tail -n 1)
  ls "$prefix"/share/licences/* >/dev/null 2>&1 ||
    { echo "release.sh: no licence texts in $prefix/share/licences" >&2; exit 1; }
  cp "$prefix"/share/licences/* "$dir/licences/"
  sed -e "s/@VERSION@/$version/g" "$root/scripts/release/README-web.txt" > "$dir/README.txt"
  rm -f "$out/$name.zip"
  (cd "$stage" && zip -qr -9 "$out/$name.zip" "$name")
  echo "$out/$name.zip"
fi

#!/usr/bin/env bash
# Makes the release archives in dist/:
#   zuv-<version>-linux-x86_64.tar.gz    demo, demo-render, lib/, render-*.sh, data/, README.txt,
#                                        licences/: runs on any x86-64 Linux with glibc 2.31 or newer
#   zuv_<version>_amd64.deb              the Debian 12 package: zuv, zuv-render, the data, a menu entry
#   zuv-<version>-windows-x86_64.zip     demo.exe, demo-render.exe, DLLs, data/, README.txt, licences/
#   zuv-<version>-web.zip                the static site (with .gz copies), README.txt, licences/
#
#   scripts/release.sh                     builds all of them (Release) and packs them
#   scripts/release.sh --linux-only        only the Linux archive and the Debian package (likewise
#                                          --windows-only, --web-only)
#   scripts/release.sh --linux-build DIR --windows-build DIR --web-site DIR --out DIR
#                                          packs programs (a site) already built in those folders; a
#                                          Linux build named so is packed as it is (it needs the
#                                          libraries of the machine it was built on) and no package
#                                          is made from it
#
# The Linux archive is built in a Debian 11 root with the libraries of scripts/portable-deps.sh
# (needs root, or sudo, for debootstrap and chroot); the package on this machine, which must be a
# Debian 12 one. The Windows build needs the cross toolchain and libraries of
# scripts/windows-deps.sh, the web build those of scripts/web-deps.sh (scripts/build-web.sh builds
# them). No encoder program is bundled: the READMEs say where to get ffmpeg.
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
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

# Debian packages a program built on this machine needs at run time, for the README of a build
# packed as it is: the package of every shared library the programs name, plus what SDL loads at
# run time (EGL and the OpenGL driver), which no program names.
linux_packages() {
  local lib pkg
  for bin in "$@"; do objdump -p "$bin" | awk '/NEEDED/{print $2}'; done | sort -u |
    while read -r lib; do
      pkg=$(dpkg -S "/usr/lib/x86_64-linux-gnu/$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
      case "$pkg" in ""|libc6|libgcc-s1) ;; *) echo "$pkg" ;; esac
    done
  echo libegl1 libgl1-mesa-dri
}

# The programs built in the Debian 11 root into folder $1, with the libraries they load from the
# archive in $1/lib (found through their run path, $ORIGIN/lib) and the licence texts in
# $1/licences.
build_portable() {
  local dir=$1 lines build_root prefix pbuild
  mapfile -t lines < <($SUDO bash "$root/scripts/portable-deps.sh")
  [ ${#lines[@]} -ge 2 ] || { echo "release.sh: scripts/portable-deps.sh failed" >&2; exit 1; }
  build_root=${lines[0]} prefix=${lines[${#lines[@]}-1]}
  pbuild="$root/build-release-portable"
  mkdir -p "$pbuild" "$dir"
  # libstdc++ and libgcc go inside the programs: the system's may be older than GCC 10's.
  # shellcheck disable=SC2016  # the build root's own script, expanded there
  $SUDO bash "$root/scripts/debian-root.sh" run "$build_root" --bind "$root:/src" \
      --bind "$pbuild:/build" --bind "$prefix:/opt/zuv" --bind "$dir:/out" \
      --env PKG_CONFIG_PATH=/opt/zuv/lib/pkgconfig --env "JOBS=$(nproc)" -- bash -euc '
    cmake -S /src -B /build -DCMAKE_BUILD_TYPE=Release -DZUV_BUILD_TESTS=OFF \
          -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF \
          "-DCMAKE_EXE_LINKER_FLAGS=-static-libstdc++ -static-libgcc" >/dev/null
    cmake --build /build -j"$JOBS" --target demo demo-render
    for p in demo demo-render; do
      strip -o /out/$p /build/$p
      patchelf --set-rpath "\$ORIGIN/lib" /out/$p
    done
    # Every library of the prefix a program or a bundled library names, under its soname.
    mkdir -p /out/lib
    todo="/out/demo /out/demo-render"
    while [ -n "$todo" ]; do
      next=""
      for f in $todo; do
        for n in $(objdump -p "$f" | awk "/NEEDED/ {print \$2}"); do
          if [ -e "/opt/zuv/lib/$n" ] && [ ! -e "/out/lib/$n" ]; then
            cp -L "/opt/zuv/lib/$n" "/out/lib/$n"
            strip --strip-unneeded "/out/lib/$n"
            patchelf --set-rpath "\$ORIGIN" "/out/lib/$n"
            next="$next /out/lib/$n"
          fi
        done
      done
      todo=$next
    done
    chmod 644 /out/lib/*'
  # Built as root in the root: the build folder and the programs go back to the user who ran this.
  $SUDO chown -R "$(id -u):$(id -g)" "$dir" "$pbuild"
  mkdir -p "$dir/licences"
  cp "$prefix"/share/licences/* "$dir/licences/"
}

# The Debian package of the programs built on this machine in $1: $2 is the output folder.
build_deb() {
  local build=$1 out=$2 pkg="$stage/deb" deps size
  command -v dpkg-shlibdeps >/dev/null && command -v dpkg-deb >/dev/null ||
    { echo "release.sh: the Debian package needs dpkg-dev (apt-get install dpkg-dev)" >&2; exit 1; }
  # Its Depends are this machine's packages: made elsewhere, it is a package for that system.
  if ! grep -qs '^VERSION_ID="12"' /etc/os-release || ! grep -qs '^ID=debian' /etc/os-release; then
    echo "release.sh: warning: not Debian 12; the package will depend on this system's packages" >&2
  fi
  rm -rf "$pkg"
  install -d "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/usr/share/zuv" "$pkg/usr/share/applications" \
    "$pkg/usr/share/icons/hicolor/256x256/apps" "$pkg/usr/share/doc/zuv" "$pkg/usr/share/man/man6"
  # Names that fit a system's PATH; the data where the programs look for an installed show's.
  install -m 755 "$build/demo" "$pkg/usr/bin/zuv"
  install -m 755 "$build/demo-render" "$pkg/usr/bin/zuv-render"
  # Stripped as Debian's own packages are (dh_strip).
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$pkg/usr/bin/zuv" "$pkg/usr/bin/zuv-render"
  cp -r "$root/data" "$pkg/usr/share/zuv/data"
  find "$pkg/usr/share/zuv/data" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
  sed "s/@VERSION@/$version/g" "$root/scripts/release/zuv.desktop" >"$pkg/usr/share/applications/zuv.desktop"
  install -m 644 "$root/scripts/release/zuv.png" "$pkg/usr/share/icons/hicolor/256x256/apps/zuv.png"
  # The years of the show's history (this year when the tree has none).
  local years first last
  first=$(git -C "$root" log --reverse --format=%cd --date=format:%Y 2>/dev/null | head -1) || true
  last=$(git -C "$root" log -1 --format=%cd --date=format:%Y 2>/dev/null) || true
  [ -n "$last" ] || { first=$(date +%Y); last=$first; }
  years=$first; [ "$first" = "$last" ] || years="$first-$last"
  sed "s/@YEARS@/$years/" "$root/scripts/release/debian-copyright" >"$pkg/usr/share/doc/zuv/copyright"
  sed "s/@VERSION@/$version/g; s/@DATE@/$(date -R -u -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)")/" \
    "$root/scripts/release/debian-changelog" | gzip -9n >"$pkg/usr/share/doc/zuv/changelog.gz"
  for m in zuv zuv-render; do
    sed "s/@VERSION@/$version/g" "$root/scripts/release/$m.6" | gzip -9n >"$pkg/usr/share/man/man6/$m.6.gz"
  done
  chmod 644 "$pkg"/usr/share/doc/zuv/* "$pkg"/usr/share/man/man6/* "$pkg/usr/share/applications/zuv.desktop"
  # Depends as dpkg-shlibdeps computes it from the programs, plus what SDL loads at run time.
  mkdir -p "$stage/shlibs/debian"
  printf 'Source: zuv\n\nPackage: zuv\nArchitecture: amd64\n' >"$stage/shlibs/debian/control"
  deps=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$pkg/usr/bin/zuv" "$pkg/usr/bin/zuv-render" 2>/dev/null |
         sed -n 's/^shlibs:Depends=//p')
  [ -n "$deps" ] || { echo "release.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
  size=$(du -sk --exclude=DEBIAN "$pkg" | cut -f1)
  sed -e "s/@VERSION@/$version/g" -e "s/@DEPENDS@/$deps, libegl1, libgl1-mesa-dri/" -e "s/@SIZE@/$size/" \
    "$root/scripts/release/debian-control" >"$pkg/DEBIAN/control"
  (cd "$pkg" && find usr -type f -exec md5sum {} + | sort -k2) >"$pkg/DEBIAN/md5sums"
  chmod 644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
  rm -f "$out/zuv_${version}_amd64.deb"
  dpkg-deb --root-owner-group -Zxz --build "$pkg" "$out/zuv_${version}_amd64.deb" >/dev/null
  echo "$out/zuv_${version}_amd64.deb"
}

if [ $linux = 1 ]; then
  name="zuv-$version-linux-x86_64"
  dir="$stage/$name"
  if [ -z "$linux_build" ]; then
    build_portable "$dir"
    # An archive whose programs would not start on the systems it names is never made.
    bash "$root/scripts/release/linux-libraries.sh" "$dir" >&2 ||
      { echo "release.sh: the Linux programs need what the archive does not hold" >&2; exit 1; }
    . "$root/scripts/release/desktop-packages.sh"
    tried=$(desktop_packages bookworm | fold -s -w 94 | sed 's/^/  /; s/ *$//')
    tried+=$'\n  (on Debian 13 libasound2t64 for libasound2)'
    needs=$(TRIED=$tried awk '/^@TRIED@$/ {print ENVIRON["TRIED"]; next} {print}' \
            "$root/scripts/release/README-linux-portable.txt")
  else
    mkdir -p "$dir"
    for p in demo demo-render; do
      [ -x "$linux_build/$p" ] || { echo "release.sh: no $linux_build/$p" >&2; exit 1; }
      strip -o "$dir/$p" "$linux_build/$p"
    done
    packages=$(linux_packages "$dir/demo" "$dir/demo-render" | tr ' ' '\n' | sort -u | paste -sd' ')
    needs="The programs were built on this machine and need its libraries: on Debian, these packages
(apt-get install ...):
  $packages
demo-render --video also needs the ffmpeg package."
  fi
  # A render spread over machines (Slurm, ssh) and the join of its parts.
  for s in render-common.sh render-join.sh render-slurm.sh render-ssh.sh; do
    install -m 755 "$root/scripts/$s" "$dir/$s"
  done
  cp -r "$root/data" "$dir/data"
  NEEDS=$needs awk -v version="$version" '{gsub(/@VERSION@/, version)} /^@NEEDS@$/ {print ENVIRON["NEEDS"]; next} {print}' \
    "$root/scripts/release/README-linux.txt" >"$dir/README.txt"
  tar -C "$stage" --owner=0 --group=0 -czf "$out/$name.tar.gz" "$name"
  echo "$out/$name.tar.gz"
  if [ -z "$linux_build" ]; then
    linux_build="$root/build-release-linux"
    cmake -S "$root" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DZUV_BUILD_TESTS=OFF \
          -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF >/dev/null
    cmake --build "$linux_build" -j"$(nproc)" --target demo demo-render
    build_deb "$linux_build" "$out"
  fi
fi

if [ $windows = 1 ]; then
  if [ -z "$windows_build" ]; then
    prefix=$(bash "$root/scripts/windows-deps.sh" | tail -1)
    windows_build="$root/build-release-windows"
    cmake -S "$root" -B "$windows_build" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZUV_WINDOWS_PREFIX="$prefix" \
          -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_TOOLS=OFF -DZUV_BUILD_BENCHES=OFF >/dev/null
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

#!/usr/bin/env bash
# Installs the Debian packages the show needs to build and run (demo, demo-render).
# With --all, also those of the tests, the benchmarks and the data tools.
set -euo pipefail
SHOW_PKGS=(
  build-essential cmake pkg-config
  libsdl2-dev libmpg123-dev libpng-dev zlib1g-dev libkissfft-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libswscale-dev                                  # demo-render --video's colour conversion
  libpulse-dev                                    # the sound server's latency report
)
EXTRA_PKGS=(
  git
  libgtest-dev libgmock-dev                       # the tests
  libx11-dev xvfb xfonts-base xdotool x11-utils   # the window tests
  clang libclang-rt-14-dev                        # the loader's fuzz run
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra libmp3lame-dev  # the data generator, the sound tests' fixtures
  ffmpeg sox                                      # demo-render --video, tools/make_docs.sh
  zip unzip                                       # the release archives (scripts/release.sh)
  debootstrap lintian weston                      # the portable archive's roots and its Wayland test, the package's check
  python3                                         # the tests under Wine: frame comparison
  libtinyobjloader-dev                            # the loader benchmark's peer
  slurm-wlm munge parallel openssh-server openssh-client rsync  # the cluster tests (scripts/render-*.sh)
  pulseaudio pulseaudio-utils python3-numpy       # the sync tests: a sound server, its analysis
  shellcheck clang-format                         # the style checks (scripts/check-style.sh)
)
PKGS=("${SHOW_PKGS[@]}")
case "${1:-}" in
  --all) PKGS+=("${EXTRA_PKGS[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The tests under Wine fetch ffmpeg.exe's package with npm. Debian's npm conflicts with a Node.js
# installed from elsewhere (which brings its own npm), so it is asked for only when none is there.
if [ "${1:-}" = --all ] && ! command -v npm >/dev/null; then missing+=(npm); fi
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

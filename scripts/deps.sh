#!/usr/bin/env bash
# Installs the Debian packages the build, the show, the tests and the data tools need.
set -euo pipefail
PKGS=(
  build-essential cmake pkg-config git
  libsdl2-dev libmpg123-dev libpng-dev zlib1g-dev libkissfft-dev libx11-dev
  libgl-dev libglu1-mesa-dev libegl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev
  libfreetype-dev fonts-dejavu-core libmp3lame-dev
  xvfb xfonts-base xdotool x11-utils
  clang libclang-rt-14-dev
  ffmpeg sox
  libtinyobjloader-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

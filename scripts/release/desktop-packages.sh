# shellcheck shell=bash
# What a desktop brings of its own, as the Debian packages that the portable Linux archive is tried
# with (sourced by scripts/release.sh for its README and by scripts/test-portable.sh for the roots):
# OpenGL/EGL with Mesa's drivers, the X11 and Wayland client libraries SDL loads, the sound
# servers' client libraries. Exactly what apt is asked for (--no-install-recommends); apt adds
# their own dependencies.
#   desktop_packages SUITE
desktop_packages() {
  local asound=libasound2
  [ "$1" = trixie ] && asound=libasound2t64
  echo libgl1 libglx-mesa0 libegl1 libegl-mesa0 libgl1-mesa-dri \
       libx11-6 libxext6 libxcursor1 libxi6 libxrandr2 libxss1 libxxf86vm1 libxinerama1 libxfixes3 \
       libxkbcommon0 libwayland-client0 libwayland-cursor0 libwayland-egl1 \
       libpulse0 "$asound"
}
# The Debian releases the archive is tried on: 11 (its build's own), 12 and 13.
# shellcheck disable=SC2034  # read by the sourcing script
PORTABLE_SUITES="bullseye bookworm trixie"
# The Debian package's dependencies on Debian 12, downloaded into its test root once, so that
# installing the package in a copy of that root needs little from the network.
# shellcheck disable=SC2034  # read by the sourcing script
DEB_ROOT_KEEP=(libsdl2-2.0-0 libmpg123-0 libpng16-16 libkissfft-float131 libglu1-mesa libswscale6
  libpulse0 libgl1 libegl1 libgl1-mesa-dri)

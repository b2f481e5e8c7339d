#!/usr/bin/env bash
# Tries the README's two commands as a new user meets them: in a minimal Debian 12 root made with
# debootstrap --variant=minbase from the Debian mirror this machine's apt uses, with nothing in it
# but git and a clone of this checkout. Run by hand only (as root; it is no test and nothing calls
# it); it changes nothing outside its own folder.
#
#   scripts/fresh-debian12.sh COMMAND...
#
# makes (once, then cached) the pristine root in ZUV_FRESH_ROOTS (default
# /var/cache/zuv-fresh-bookworm), copies it to a scratch root there, installs git in the copy,
# clones this checkout's HEAD into /root/zuv and runs COMMAND there (ZUV_FRESH_BARE=1 leaves out
# what an installed machine has beyond the root: the host name in /etc/hosts), for example
#   scripts/fresh-debian12.sh ./test.sh
#   scripts/fresh-debian12.sh ./run.sh --version
# /proc, /sys (with the cgroups under it, as a booted machine has them), /dev, /dev/pts and
# /dev/shm are bound into the copy while COMMAND runs and
# unbound after. The copy is kept (its path is printed) for a look afterwards; KEEP=0 removes it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
roots=${ZUV_FRESH_ROOTS:-/var/cache/zuv-fresh-bookworm}
log() { echo "fresh-debian12.sh: $*" >&2; }
die() { log "$*"; exit 1; }
[ $# -gt 0 ] || die "usage: $0 COMMAND... (run in a fresh Debian 12 root, in a clone of this checkout)"
[ "$(id -u)" = 0 ] || die "needs root (debootstrap, chroot, mount)"
command -v debootstrap >/dev/null || die "needs debootstrap (apt-get install debootstrap)"

# The Debian mirror apt uses here, read from its sources (one-line or deb822 form).
mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /[[:space:]]bookworm[[:space:]]/ && $0 !~ /security/ {
           for (i = 2; i <= NF; i++) if ($i ~ /^https?:\/\//) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN {IGNORECASE = 1}
         /^[[:space:]]*$/ { if (uri != "" && suites ~ /(^| )bookworm( |$)/) { print uri; exit } uri = ""; suites = "" }
         /^URIs:/ { uri = $2 } /^Suites:/ { $1 = ""; suites = $0 " " }
         END { if (uri != "" && suites ~ /(^| )bookworm( |$)/) print uri }' "$f"
  done
}

pristine="$roots/pristine"
if ! [ -f "$pristine/.made" ]; then
  m=$(mirror | grep -v security | head -n1)
  [ -n "$m" ] || die "no bookworm entry in this machine's apt sources"
  log "making a minbase bookworm root in $pristine"
  rm -rf "$pristine"
  mkdir -p "$roots"
  debootstrap --variant=minbase bookworm "$pristine" "$m" >"$roots/debootstrap.log" 2>&1 ||
    die "debootstrap failed: $(tail -5 "$roots/debootstrap.log")"
  date -u +%F >"$pristine/.made"
fi

scratch=$(mktemp -d "$roots/try.XXXXXX")
log "copying the root to $scratch"
cp -a "$pristine/." "$scratch/"
rm -f "$scratch/.made"
# As in any chroot, the packages' services are not started by their installation (no init runs
# here); the tests start the servers they need themselves.
printf '#!/bin/sh\nexit 101\n' >"$scratch/usr/sbin/policy-rc.d"
chmod 755 "$scratch/usr/sbin/policy-rc.d"
# What a Debian machine on this network has from its installation rather than from a package:
# the name server, the host name in /etc/hosts (Debian's installer writes it; Slurm needs it to
# resolve), and any certificate authority this network's way out adds (local ones, picked up
# when ca-certificates is installed).
cp /etc/resolv.conf "$scratch/etc/resolv.conf"
[ "${ZUV_FRESH_BARE:-0}" = 1 ] || grep -qw "$(hostname)" "$scratch/etc/hosts" 2>/dev/null || printf '127.0.1.1\t%s\n' "$(hostname)" >>"$scratch/etc/hosts"
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$scratch/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$scratch/usr/local/share/ca-certificates/" 2>/dev/null || true
fi

mounted=()
# shellcheck disable=SC2317  # run by the EXIT trap, which shellcheck misses beside the exit below
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R -l "${mounted[$i]}" 2>/dev/null || true; done
  mounted=()
  if [ "${KEEP:-1}" = 0 ]; then rm -rf "$scratch"; fi
}
trap unmount_all EXIT
# The root is a mount point of its own, as / is on a booted machine: a private mount namespace
# inside it (unshare --mount, as scripts/debian-root.sh runs its roots) cannot be made otherwise.
mount --bind "$scratch" "$scratch"
mounted+=("$scratch")
for d in proc sys dev dev/pts dev/shm; do
  mkdir -p "$scratch/$d"
  case $d in
    proc) mount -t proc proc "$scratch/proc" ;;
    sys) mount --rbind /sys "$scratch/sys" && mount --make-rslave "$scratch/sys" ;;  # with the cgroups
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$scratch/dev/pts" ;;
    dev/shm) mount -t tmpfs -o mode=1777 shm "$scratch/dev/shm" ;;
    *) mount --bind "/$d" "$scratch/$d" ;;
  esac
  mounted+=("$scratch/$d")
done
# The checkout as a read-only bundle of its HEAD, cloned from inside like any repository.
git -C "$root" bundle create "$scratch/root/zuv.bundle" HEAD >/dev/null 2>&1 || die "git bundle failed"

cmd=$(printf '%q ' "$@")
chroot "$scratch" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 ${ZUV_SKIP_WINDOWS:+ZUV_SKIP_WINDOWS=$ZUV_SKIP_WINDOWS} \
  ${ZUV_SKIP_WEB:+ZUV_SKIP_WEB=$ZUV_SKIP_WEB} /bin/bash -c "
  set -e
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null && apt-get install -y -q git >/dev/null
  git -c advice.detachedHead=false clone -q /root/zuv.bundle /root/zuv
  cd /root/zuv
  start=\$(date +%s)
  status=0
  $cmd || status=\$?
  echo \"fresh-debian12.sh: '$cmd' ended with status \$status after \$((\$(date +%s) - start)) s\"
  exit \$status" && status=0 || status=$?
log "root kept at $scratch (KEEP=0 removes it)"
exit "$status"

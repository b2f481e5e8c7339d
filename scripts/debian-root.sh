#!/usr/bin/env bash
# Minimal Debian roots (debootstrap --variant=minbase) from the Debian mirror that apt uses here,
# cached outside the tree, and commands run inside them.
#
#   scripts/debian-root.sh make SUITE NAME [--keep-debs PKG...] [--] PKG...
#       prints the root's folder; makes it first unless cached. The cache key names the suite, the
#       packages and this script's recipe, so a changed list makes a new root. --keep-debs leaves
#       those packages downloaded in the root's apt cache (installed later without the network).
#   scripts/debian-root.sh run ROOT [--x11] [--bind HOST:INSIDE]... [--env NAME=VALUE]... -- CMD...
#       runs CMD as root inside ROOT with /proc, /sys, /dev, /dev/pts, a fresh /tmp and the binds
#       mounted in a private mount namespace: they go when the command ends, however it ends.
#       --x11 binds the host's /tmp/.X11-unix (an X server started outside) and passes DISPLAY.
#
# The cache is $ZUV_ROOTS (default /var/cache/zuv-roots), one folder per key with a stamp, and a lock
# per suite and name, so that parallel runs share one debootstrap. Needs root and debootstrap.
set -euo pipefail
RECIPE=3
CACHE=${ZUV_ROOTS:-/var/cache/zuv-roots}

log() { echo "debian-root: $*" >&2; }
die() { log "$*"; exit 1; }

# The first Debian archive among apt's entries (one-line and deb822 forms): a URI ending in /debian
# whose suites are Debian's, the security archive left out; with "security", the first URI ending
# in /debian-security instead.
apt_mirror() {
  local f uri tail=debian
  [ "${1:-}" = security ] && tail=debian-security
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) { print $i; break } }' "$f" |
          grep -E "^https?://[^ ]*/$tail/?\$" | head -n1 || true)
    [ -n "$uri" ] && { echo "${uri%/}"; return 0; }
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f" |
          grep -E "^https?://[^ ]*/$tail/?\$" | head -n1 || true)
    [ -n "$uri" ] && { echo "${uri%/}"; return 0; }
  done
  return 1
}

# run ROOT [options] -- CMD...
run_in_root() {
  local root=$1; shift
  local binds=() envs=() x11=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --x11) x11=1 ;;
      --bind) binds+=("$2"); shift ;;
      --env) envs+=("$2"); shift ;;
      --) shift; break ;;
      *) die "run: unknown option '$1'" ;;
    esac
    shift
  done
  [ $# -gt 0 ] || die "run: no command"
  [ -x "$root/bin/sh" ] || die "run: $root is not a root"
  if [ $x11 = 1 ]; then
    [ -n "${DISPLAY:-}" ] || die "run --x11: no DISPLAY"
    binds+=("/tmp/.X11-unix:/tmp/.X11-unix")
    envs+=("DISPLAY=$DISPLAY")
  fi
  # A private mount namespace: whatever is mounted here is gone when its last process ends, even
  # when this script is killed, so no root is ever left with /proc or /dev mounted in the cache.
  # shellcheck disable=SC2016  # the root's own script: its $1, $2 are the arguments after it
  unshare --mount --propagation private -- bash -euc '
    root=$1; nb=$2; shift 2
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    for ((i = 0; i < nb; i++)); do
      src=${1%%:*}; dst=$root/${1#*:}; shift
      if [ -d "$src" ]; then mkdir -p "$dst"; else mkdir -p "$(dirname "$dst")"; touch "$dst"; fi
      mount --bind "$src" "$dst"
    done
    exec chroot "$root" "$@"' _ "$root" "${#binds[@]}" "${binds[@]}" \
    /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "${envs[@]}" "$@"
}

make_root() {
  local suite=$1 name=$2; shift 2
  local keep=() pkgs=() mode=pkgs
  while [ $# -gt 0 ]; do
    case "$1" in
      --keep-debs) mode=keep ;;
      --) mode=pkgs ;;
      *) if [ $mode = keep ]; then keep+=("$1"); else pkgs+=("$1"); fi ;;
    esac
    shift
  done
  [ "$(id -u)" = 0 ] || die "making a root needs root"
  command -v debootstrap >/dev/null || die "no debootstrap (apt-get install debootstrap)"
  local key dir lockfile mirror
  key=$(printf '%s\n' "recipe=$RECIPE" "suite=$suite" "${pkgs[@]}" "keep:" "${keep[@]}" | sha256sum | cut -c1-12)
  dir="$CACHE/$suite-$name-$key"
  if [ -f "$dir/stamp" ]; then echo "$dir/root"; return 0; fi
  mkdir -p "$CACHE"
  lockfile="$CACHE/$suite-$name.lock"
  exec 8>"$lockfile"
  if ! flock -n 8; then log "waiting for another run making $suite-$name"; flock 8; fi
  if [ -f "$dir/stamp" ]; then echo "$dir/root"; return 0; fi
  # Earlier keys of this root, and what a failed run left, go: only the current recipe is kept.
  local old
  for old in "$CACHE/$suite-$name"-*/; do
    [ -d "$old" ] && [ "${old%/}" != "$dir" ] && { log "removing ${old%/}"; rm -rf "${old%/}"; }
  done
  mirror=$(apt_mirror) || die "apt names no Debian mirror in /etc/apt/sources.list*"
  rm -rf "$dir"
  mkdir -p "$dir"
  local start=$SECONDS
  log "debootstrap --variant=minbase $suite (from apt's Debian mirror)"
  debootstrap --variant=minbase "$suite" "$dir/root" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    die "debootstrap $suite failed; see $dir/debootstrap.log"
  # The suite's updates too, from the same mirror; services never start inside the root.
  case "$suite" in
    bullseye|bookworm|trixie)
      printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$suite" "$mirror" "$suite" \
        >"$dir/root/etc/apt/sources.list" ;;
  esac
  printf '#!/bin/sh\nexit 101\n' >"$dir/root/usr/sbin/policy-rc.d"
  chmod 755 "$dir/root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$dir/root/etc/resolv.conf" 2>/dev/null || true
  local apt=(apt-get -q -y -o DPkg::Lock::Timeout=900 --no-install-recommends)
  run_in_root "$dir/root" -- "${apt[@]}" update >"$dir/apt.log" 2>&1 || die "apt-get update in $suite failed; see $dir/apt.log"
  if [ ${#pkgs[@]} -gt 0 ]; then
    log "installing into $suite: ${pkgs[*]}"
    run_in_root "$dir/root" -- "${apt[@]}" install "${pkgs[@]}" >>"$dir/apt.log" 2>&1 ||
      die "apt-get install in $suite failed; see $dir/apt.log"
  fi
  run_in_root "$dir/root" -- apt-get clean
  if [ ${#keep[@]} -gt 0 ]; then
    run_in_root "$dir/root" -- "${apt[@]}" install --download-only "${keep[@]}" >>"$dir/apt.log" 2>&1 ||
      die "apt-get install --download-only in $suite failed; see $dir/apt.log"
  fi
  printf '%s\n' "suite=$suite" "${pkgs[@]}" >"$dir/packages"
  date -u +%FT%TZ >"$dir/stamp"
  log "$suite-$name ready in $((SECONDS - start)) s: $(du -sh "$dir/root" | cut -f1)"
  echo "$dir/root"
}

case "${1:-}" in
  make) shift; [ $# -ge 2 ] || die "usage: $0 make SUITE NAME PKG..."; make_root "$@" ;;
  run) shift; [ $# -ge 1 ] || die "usage: $0 run ROOT [--x11] [--bind H:I] [--env N=V] -- CMD..."; run_in_root "$@" ;;
  mirror) shift; apt_mirror "$@" ;;
  *) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac

# shellcheck shell=bash
# Shared by the scripts that build the show's libraries from Debian 12's own source packages for
# another platform (windows-deps.sh, web-deps.sh): apt with its lock, the bookworm deb-src entry,
# the pinned versions and the cache key, the cache folder with its lock and stamp, and the
# download and unpacking of one source package. Sourced, not run.
#
# The sourcing script defines first:
#   SOURCES   entries "source-package upstream-version short-name"
#   RECIPE    bumped whenever the way a library is configured changes
#   log, die  its messages (to stderr)
# and then calls, in this order:
#   install_host_packages PKG...        the missing ones, through apt
#   ensure_source_entries               a deb-src entry for bookworm when apt knows no sources
#   collect_candidates                  CANDIDATES[package], key_text and label
#   open_cache CACHE_ROOT KEY           DIR, PREFIX, STAMP, WORK; prints the prefix and exits
#                                       when the stamp is there (unless REBUILD=1)
#   fetch PACKAGE                       prints the unpacked source folder
#   close_cache NAME                    the versions file and the stamp

SUDO=""
if [ "$(id -u)" != "0" ]; then
  command -v sudo >/dev/null || die "not root and no sudo: cannot run apt-get"
  SUDO="sudo"
fi

# apt may be busy with another install for a while: its lock is waited for rather than failed on.
apt_get() {
  local try
  for try in $(seq 1 30); do
    if $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@" >&2; then
      return 0
    fi
    log "apt-get $1 failed (try $try); retrying in 10 s"
    sleep 10
  done
  return 1
}

install_host_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  log "installing ${missing[*]}"
  apt_get update -q || die "apt-get update failed"
  apt_get install -y -q --no-install-recommends "${missing[@]}" || die "apt-get install failed"
}

# --- deb-src -------------------------------------------------------------------------------------
has_deb_src() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && grep -Eq '^[[:space:]]*deb-src[[:space:]]' "$f" && return 0
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -Eqi '^[[:space:]]*Types:.*deb-src' "$f" && return 0
  done
  return 1
}
# The keyring the existing Debian entries name: apt refuses two entries for one archive that name
# different keyrings (or one names none).
debian_keyring() {
  local f k
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    k="$(awk '{l = tolower($0)} l ~ /^[[:space:]]*$/ {deb = 0; key = ""}
              l ~ /^uris:.*deb\.debian\.org\/debian/ {deb = 1}
              l ~ /^signed-by:/ {key = $2}
              deb && key != "" {print key; exit}' "$f")"
    [ -n "$k" ] && { echo "$k"; return 0; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    k="$(sed -nE 's/^[[:space:]]*deb[[:space:]]+\[[^]]*signed-by=([^] ]+)[^]]*\][[:space:]]+https?:\/\/deb\.debian\.org\/debian.*/\1/p' "$f" | head -n1)"
    [ -n "$k" ] && { echo "$k"; return 0; }
  done
  return 0
}
# True when apt knows every source package of SOURCES (whatever entry provides them).
apt_knows_sources() {
  local entry name
  for entry in "${SOURCES[@]}"; do
    name="${entry%% *}"
    # Counted rather than grep -q, which would end the pipe early and fail it under pipefail.
    [ "$(apt-cache showsrc "$name" 2>/dev/null | grep -c '^Version:' || true)" -gt 0 ] || return 1
  done
}
DEB_SRC_FILE=/etc/apt/sources.list.d/zuv-deb-src.list
ensure_source_entries() {
  apt_knows_sources && return 0
  local added=0 keyring opts mirror security
  if ! has_deb_src; then
    added=1
    log "adding $DEB_SRC_FILE (bookworm main sources)"
    keyring="$(debian_keyring)"
    opts="${keyring:+[signed-by=$keyring] }"
    # From the archives apt already installs from. Security updates carry the Debian revisions
    # that bookworm installs (zlib, libpng, ffmpeg).
    mirror=$(bash "$(dirname "${BASH_SOURCE[0]}")/debian-root.sh" mirror) ||
      die "apt names no Debian mirror in /etc/apt/sources.list*; add a deb-src entry for bookworm main"
    security=$(bash "$(dirname "${BASH_SOURCE[0]}")/debian-root.sh" mirror security) || security=""
    printf 'deb-src %s%s %s main\n' "$opts" "$mirror" bookworm "$opts" "$mirror" bookworm-updates |
      $SUDO tee "$DEB_SRC_FILE" >/dev/null
    if [ -n "$security" ]; then
      printf 'deb-src %s%s bookworm-security main\n' "$opts" "$security" | $SUDO tee -a "$DEB_SRC_FILE" >/dev/null
    fi
  fi
  log "apt-get update (for the source packages)"
  if ! apt_get update -q; then
    if [ "$added" = 1 ]; then
      $SUDO rm -f "$DEB_SRC_FILE"
      die "apt-get update failed with the added $DEB_SRC_FILE; removed it again"
    fi
    die "apt-get update failed"
  fi
  apt_knows_sources || die "apt has no source packages for Debian 12 (bookworm) even after apt-get update; add a deb-src entry for bookworm main"
}

# --- versions and the cache key ------------------------------------------------------------------
# Debian versions of source package $1 whose upstream version is $2 or $2.x, newest first.
matching_versions() {
  local name="$1" upstream="$2" v up
  apt-cache showsrc "$name" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u \
    | while read -r v; do
        up="${v#*:}"; up="${up%-*}"; up="${up%%+*}"; up="${up%.dfsg}"
        case "$up" in "$upstream"|"$upstream".*) echo "$v" ;; esac
      done | sort -rV
}
# Newest first; a revision whose files the archive no longer serves falls back to the next one, so
# the key names every candidate and the prefix's "versions" file the one built.
declare -A CANDIDATES
collect_candidates() {
  local entry name upstream short v
  key_text="recipe=$RECIPE"
  label=""
  for entry in "${SOURCES[@]}"; do
    read -r name upstream short <<<"$entry"
    label+="${label:+_}$short-$upstream"
    v="$(matching_versions "$name" "$upstream" | tr '\n' ' ')"
    v="${v% }"
    [ -n "$v" ] || die "apt knows no source package $name $upstream.x (is a bookworm deb-src entry there? try apt-get update)"
    CANDIDATES[$name]="$v"
    key_text+=" $name=${v// /|}"
  done
}

# --- the cache -----------------------------------------------------------------------------------
open_cache() {
  CACHE_ROOT="$1"
  DIR="$CACHE_ROOT/$2"
  PREFIX="$DIR/prefix"
  STAMP="$DIR/stamp"
  if [ "${REBUILD:-0}" = 0 ] && [ -f "$STAMP" ]; then
    log "cached: $key_text"
    echo "$PREFIX"
    exit 0
  fi
  mkdir -p "$CACHE_ROOT"
  exec 9>"$CACHE_ROOT/lock"
  if ! flock -n 9; then
    log "another run holds $CACHE_ROOT/lock; waiting for it"
    flock 9
  fi
  # The other run may have built this very key meanwhile.
  if [ "${REBUILD:-0}" = 0 ] && [ -f "$STAMP" ]; then
    log "cached: $key_text"
    echo "$PREFIX"
    exit 0
  fi
  log "building $key_text"
  # Folders without a stamp are what a failed or interrupted run left; none is being built now.
  local d
  for d in "$CACHE_ROOT"/*/; do
    if [ -d "$d" ] && [ ! -f "$d/stamp" ]; then log "removing the unfinished ${d%/}"; rm -rf "$d"; fi
  done
  rm -rf "$DIR"
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  WORK="$(mktemp -d "/tmp/$(basename "$CACHE_ROOT").XXXXXX")"
  chmod 755 "$WORK"  # apt-get source downloads as _apt
  CURRENT=""
  trap on_cache_exit EXIT
}
on_cache_exit() {
  local rc=$?
  if [ "$rc" = 0 ]; then rm -rf "$WORK"; return; fi
  log "failed${CURRENT:+ while building $CURRENT}; build folder kept: $WORK"
}
# $1: the name the messages give the set.
close_cache() {
  rm -rf "$PREFIX/share/doc" "$PREFIX/share/man"
  { echo "key: $key_text"; cat "$WORK/built-versions"; } >"$DIR/versions"
  date -u +%FT%TZ >"$STAMP"
  sed "s/^/$1: built /" "$WORK/built-versions" >&2
}

# --- source packages -----------------------------------------------------------------------------
# True when folder $1 holds a .dsc and every file it lists, but perhaps the upstream signature
# (.asc: some mirrors do not serve them; dpkg-source checks the checksums of the rest anyway) and a
# format 1.0 .diff.gz (not always served either; the original tarball is then used as it is).
only_optional_missing() {
  local dl="$1" dsc f
  dsc="$(ls "$dl"/*.dsc 2>/dev/null | head -n1)"
  [ -n "$dsc" ] || return 1
  while read -r f; do
    case "$f" in *.asc|*.diff.gz) continue ;; esac
    [ -f "$dl/$f" ] || return 1
  done < <(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$dsc")
  log "$(basename "$dsc"): the archive lacks an optional file; using the checksummed files"
}

# Downloads and unpacks source package $1 (Debian patches applied where the archive serves them);
# prints the source folder.
fetch() {
  local name="$1" v dl="" got=""
  for v in ${CANDIDATES[$name]}; do
    dl="$WORK/dl-$name-${v//:/_}"
    mkdir -p "$dl"
    if (cd "$dl" && apt-get source --download-only -q "$name=$v" >&2) || only_optional_missing "$dl"
    then got="$v"; break; fi
    log "apt-get source --download-only $name=$v failed; trying an older revision"
  done
  [ -n "$got" ] || die "no source of $name (${CANDIDATES[$name]}) could be downloaded"
  local dsc diff orig sum
  dsc="$(ls "$dl"/*.dsc)"
  diff="$(awk '/^Files:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 ~ /\.diff\.gz$/ {print $3}' "$dsc")"
  if [ -n "$diff" ] && [ ! -f "$dl/$diff" ]; then
    # Format 1.0 without its diff: the upstream tarball alone, after checking its checksum.
    orig="$(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 ~ /\.orig\.tar\./ {print $3}' "$dsc" | head -n1)"
    sum="$(awk -v f="$orig" '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 == f {print $1}' "$dsc")"
    [ -n "$orig" ] && [ "$(sha256sum "$dl/$orig" | cut -d' ' -f1)" = "$sum" ] \
      || die "$name: the original tarball $orig is missing or does not match $(basename "$dsc")"
    log "$name: $diff is not served; unpacking $orig without Debian's changes"
    mkdir -p "$WORK/src-$name"
    tar -xf "$dl/$orig" -C "$WORK/src-$name" --strip-components=1 || die "cannot unpack $orig"
    echo "$name=$got (without $diff)" >>"$WORK/built-versions"
  else
    dpkg-source --no-check -x "$dsc" "$WORK/src-$name" >&2 || die "dpkg-source -x $dsc failed"
    echo "$name=$got" >>"$WORK/built-versions"
  fi
  echo "$WORK/src-$name"
}

# Runs build_<lib> for each name given, timing each, then install_licences; $1 is the set's name.
build_libraries() {
  local set="$1" lib start total_start=$SECONDS
  shift
  for lib in "$@"; do
    start=$SECONDS
    CURRENT=$lib
    log "building $lib"
    "build_$lib"
    log "$lib took $((SECONDS - start)) s"
  done
  CURRENT=licences
  install_licences
  CURRENT=""
  close_cache "$set"
  log "all libraries took $((SECONDS - total_start)) s; prefix $(du -sh "$PREFIX" | cut -f1)"
}

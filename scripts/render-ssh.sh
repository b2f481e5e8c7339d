#!/usr/bin/env bash
# Renders the show's video on a few machines over ssh with GNU parallel: one job per part
# (demo-render --part K/N), spread over the hosts of parallel's own --sshloginfile, the parts
# fetched back and checked as they arrive (demo-render --take-part), a part that fails retried on
# another host; then the parts joined here (demo-render --join).
#
#   render-ssh.sh --sshloginfile FILE --video FILE [demo-render's video options] --parts N
#                 [--archive ZUV.tar.gz | --remote-dir DIR] [--retries R] [--timeout S]
#
# Each host gets the Linux release archive once (--archive; by default the folder this script
# runs from, packed, or one made from the build tree) into ~/.cache/zuv-render/, and unpacks it
# there into a folder named by the archive's SHA-256: a new archive is always used, and nothing
# of the user's in the login folder is touched. With --remote-dir the programs are already
# unpacked in DIR on every host. The hosts need a POSIX sh, tar, rsync, the archive's packages (its
# README.txt) and ffmpeg. The parts and their logs land in FILE's folder of parts (show.mp4:
# show.parts/). A part is tried on up to R hosts (default: as many as the file names, at most
# 3); a try that runs longer than S seconds (--timeout; default none) is ended and counts as
# failed. Waits for the end; exit status 0 when FILE is written. Run again with the same options,
# it renders only the parts that are missing or at fault, then joins; while another run of FILE
# goes on, it says so and exits 1.
set -euo pipefail
prog='render-ssh.sh'
. "$(dirname "$0")/render-common.sh"

hosts="" archive="" remote_dir="" retries="" timeout=()
number() {  # NAME VALUE: a whole number from 1 on
  [[ $2 =~ ^[0-9]{1,6}$ ]] && [ $((10#$2)) -ge 1 ] || { echo "$prog: $1 wants a whole number from 1, not '$2'" >&2; exit 2; }
}
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --sshloginfile|--slf|--archive|--remote-dir|--retries|--timeout)
      [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --sshloginfile|--slf) hosts=$2 ;;
        --archive) archive=$2 ;;
        --remote-dir) remote_dir=$2 ;;
        --retries) number --retries "$2"; retries=$((10#$2)) ;;
        --timeout) number --timeout "$2"; timeout=(--timeout "$((10#$2))") ;;
      esac
      shift 2 ;;
    *) read_render_option "$@"; shift "$taken" ;;
  esac
done
[ -n "$hosts" ] || { echo "$prog: --sshloginfile FILE is required" >&2; exit 2; }
[ -f "$hosts" ] || { echo "$prog: no hosts file $hosts" >&2; exit 2; }
hosts=$(realpath -- "$hosts")
# By default a part that fails is tried again on each other host, up to 3 tries.
if [ -z "$retries" ]; then
  retries=$(grep -cv '^[[:space:]]*\(#\|$\)' "$hosts" || true)
  [ "$retries" -ge 1 ] || { echo "$prog: no hosts in $hosts" >&2; exit 2; }
  [ "$retries" -le 3 ] || retries=3
fi
find_render
mkdir -p -- "$(dirname -- "$video")"
check_with_render
command -v parallel >/dev/null || { echo "$prog: GNU parallel is not installed (apt-get install parallel)" >&2; exit 1; }
lock_run

todo=$("$render" "${set_args[@]}" --check-parts) || { echo "$prog: cannot check the parts in $parts_dir" >&2; exit 1; }
work=$(mktemp -d "$parts_dir/.send-XXXXXX")
made=$(mktemp -d)  # an archive made here, under a name with no part of the user's in it
trap 'rm -rf "$work" "$made"' EXIT

# One try of a part on a host, run by the host's sh in ~/.cache/zuv-render: constant text, with
# every value an argument that parallel quotes for the remote shell (-q). $1: the archive's
# checksum (empty with --remote-dir), $2: the programs' folder there, $3: the file to write,
# $4: the part K, $5: the parts N; then demo-render's options.
# shellcheck disable=SC2016  # the remote sh's script, its values its arguments
remote='sum=$1 top=$2 out=$3 k=$4 n=$5; shift 5
# What tries killed outright left here: nobody holds their lock.
for f in .zuvr-*.zuv-tmp-*; do [ -f "$f" ] && flock -n "$f" rm -f "$f"; done 2>/dev/null
if [ -n "$sum" ]; then
  top=$PWD/$sum
  if [ ! -x "$top/demo-render" ]; then
    t=$(mktemp -d "$top.XXXXXX") && tar -C "$t" -xzf "zuv-$sum.tar.gz" &&
      for d in "$t"/*/; do mv -T "$d" "$top" 2>/dev/null || true; break; done
    rm -rf "$t"
  fi
fi
"$top/demo-render" --video "$out" --part "$k/$n" "$@" 2>"$out.log" ||
  { s=$?; echo "failed: part $k on $PARALLEL_SSHLOGIN (exit $s)"; exit $s; }'

if [ -n "$todo" ]; then
  echo "$prog: rendering part$( [ "$(echo "$todo" | wc -l)" = 1 ] || echo s) $(echo "$todo" | paste -sd' ' -) of $parts"
  transfer=() sum=""
  if [ -z "$remote_dir" ]; then
    # The archive: the one named, or this folder packed (run from an unpacked archive), or one
    # made from the build tree.
    if [ -z "$archive" ]; then
      if [ -x "$render_here/demo-render" ] && [ -d "$render_here/data" ]; then
        archive=$made/$(basename "$render_here").tar.gz
        tar -C "$(dirname "$render_here")" -czf "$archive" "$(basename "$render_here")"
      else
        archive=$(bash "$render_here/release.sh" --linux-only --linux-build "$(dirname "$render")" --out "$made" | tail -1)
      fi
    fi
    [ -f "$archive" ] || { echo "$prog: no archive $archive" >&2; exit 1; }
    sum=$(sha256sum <"$archive" | cut -c1-64)
    [ -f "$work/zuv-$sum.tar.gz" ] || cp -- "$archive" "$work/zuv-$sum.tar.gz"
    # Sent once to each host (parallel's --basefile) into the cache folder, unpacked there once
    # into a folder that is renamed into place whole, so that jobs side by side never see half.
    transfer=(--basefile "zuv-$sum.tar.gz")
  fi
  out="zuvr-$$-part-{}-of-$parts.$ext"
  cp "$hosts" "$work/hosts"
  # parallel's own progress only where someone watches it.
  eta=()
  [ -t 2 ] && eta=(--eta)
  status=0
  # parallel's shell complains on stderr where there is no terminal: those complaints are left out.
  (cd "$work" && echo "$todo" | parallel -q --sshloginfile hosts --workdir .cache/zuv-render \
      ${transfer[@]+"${transfer[@]}"} --return "$out" --return "$out.log" --cleanup \
      --retries "$retries" ${timeout[@]+"${timeout[@]}"} --joblog "$work/joblog" --line-buffer \
      ${eta[@]+"${eta[@]}"} sh -c "$remote" zuv-part "$sum" "$remote_dir" "$out" {} "$parts" \
      ${render_args[@]+"${render_args[@]}"} \
      2> >(grep --line-buffered -v 'cannot open /dev/tty' >&2)) >"$work/out" || status=$?
  cp "$work/joblog" "$parts_dir/logs/joblog" 2>/dev/null || true
  # Each failed try, from the jobs' own words (--line-buffer passes on the output of tries that
  # are retried, which parallel otherwise drops); where a part that failed was done in the end,
  # from parallel's job log.
  sed -n 's/^failed: part \([0-9]*\) on \(.*\)/render-ssh.sh: part \1 failed on \2/p' "$work/out" >&2
  awk -F'\t' -v n="$parts" 'NR == FNR { if ($0 ~ /^failed: part /) { split($0, a, " "); failed[a[3]] = 1 }; next }
    FNR > 1 && $7 == 0 && $8 == 0 && match($9, /zuvr-[0-9]+-part-[0-9]+-of-/) {
      split(substr($9, RSTART, RLENGTH), w, "-"); k = w[4]
      if (k in failed) print "render-ssh.sh: part " k " tried again on " $2 ": done" > "/dev/stderr" }' \
    "$work/out" "$work/joblog"
  [ $status = 0 ] || echo "$prog: $status part(s) failed on every host tried; see $parts_dir/logs/" >&2
  # Each part fetched back is checked by demo-render and moved into place; its log beside the others.
  for k in $todo; do
    f=$work/zuvr-$$-part-$k-of-$parts.$ext
    [ -e "$f.log" ] && mv -f -- "$f.log" "$parts_dir/logs/part-$k-of-$parts.log"
    [ -e "$f" ] || continue
    "$render" "${set_args[@]}" --part "$k" --take-part "$f" || true
  done
else
  echo "$prog: all $parts parts are there"
fi
"$render" "${set_args[@]}" --join || {
  echo "$prog: run the same command again to render the parts at fault and join" >&2; exit 1; }

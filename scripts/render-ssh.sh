#!/usr/bin/env bash
# Renders the show's video on a few machines over ssh with GNU parallel: one job per part
# (demo-render --part K/N), spread over the hosts of parallel's own --sshloginfile, the parts
# fetched back, a part that fails retried on another host; then the parts joined here.
#
#   render-ssh.sh --sshloginfile FILE --video FILE [--size WxH] [--fps N] [--from MS] [--to MS]
#                 [--lossless] --parts N [--archive ZUV.tar.gz | --remote-dir DIR] [--retries R]
#
# Each host gets the Linux release archive once (--archive; by default the folder this script
# runs from, packed, or one made from the build tree) and unpacks it into
# ~/.cache/zuv-render/<its name>; with --remote-dir the programs are already unpacked in DIR on
# every host. The hosts need bash, tar, rsync and the archive's packages (its README.txt), and
# ffmpeg. The parts and their logs land in FILE's folder of parts (show.mp4: show.parts/).
# A part is tried on up to R hosts (default: as many as the file names, at most 3). Waits for the end; exit status 0 when FILE is
# written. Run again with the same options, it renders only the parts that are missing, cut short
# or made with other settings, then joins.
set -euo pipefail
prog="render-ssh.sh"
. "$(dirname "$0")/render-common.sh"

hosts="" archive="" remote_dir="" retries=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --sshloginfile|--slf|--archive|--remote-dir|--retries)
      [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --sshloginfile|--slf) hosts=$2 ;;
        --archive) archive=$2 ;;
        --remote-dir) remote_dir=$2 ;;
        --retries) whole_number --retries "$2" 1 100; retries=$((10#$2)) ;;
      esac
      shift 2 ;;
    --*=*) set -- "${1%%=*}" "${1#*=}" "${@:2}" ;;
    --*) read_video_option "$@"
         [ "$taken" -gt 0 ] || { echo "$prog: unknown option '$1' (see --help)" >&2; exit 2; }
         shift "$taken" ;;
    *) echo "$prog: unexpected '$1' (see --help)" >&2; exit 2 ;;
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
check_video_options
command -v parallel >/dev/null || { echo "$prog: GNU parallel is not installed (apt-get install parallel)" >&2; exit 1; }
find_render
mkdir -p "$(dirname -- "$video")"
video=$(realpath -- "$video")
check_video_options
mkdir -p "$parts_dir/logs"
job_opts=()
for ((i = 0; i < ${#render_args[@]}; i++)); do
  if [ "${render_args[$i]}" = --video ]; then i=$((i + 1)); else job_opts+=("${render_args[$i]}"); fi
done
job_args=(--video "$video" ${job_opts[@]+"${job_opts[@]}"})
join_script=$render_here/render-join.sh

todo=$(bash "$join_script" "${job_args[@]}" --parts "$parts" --check 2>/dev/null) ||
  { echo "$prog: cannot check the parts in $parts_dir" >&2; exit 1; }
work=$(mktemp -d "$parts_dir/.send-XXXXXX")
trap 'rm -rf "$work"' EXIT
q() { [ $# -eq 0 ] || printf '%q ' "$@"; }
q1() { printf '%q' "$1"; }

if [ -n "$todo" ]; then
  echo "$prog: rendering part$( [ "$(echo "$todo" | wc -l)" = 1 ] || echo s) $(echo "$todo" | paste -sd' ' -) of $parts"
  transfer=()
  if [ -n "$remote_dir" ]; then
    program="$(q1 "$remote_dir")/demo-render"
  else
    # The archive: the one named, or this folder packed (run from an unpacked archive), or one
    # made from the build tree.
    if [ -z "$archive" ]; then
      if [ -x "$render_here/demo-render" ] && [ -d "$render_here/data" ]; then
        archive=$work/$(basename "$render_here").tar.gz
        tar -C "$(dirname "$render_here")" -czf "$archive" "$(basename "$render_here")"
      else
        archive=$(bash "$render_here/release.sh" --linux-only --linux-build "$(dirname "$render")" --out "$work" | tail -1)
      fi
    fi
    [ -f "$archive" ] || { echo "$prog: no archive $archive" >&2; exit 1; }
    name=$(basename "$archive" .tar.gz)
    [[ $name =~ ^[A-Za-z0-9._+-]+$ ]] || { echo "$prog: the archive's name '$name' is not a plain file name" >&2; exit 2; }
    [ -f "$work/$name.tar.gz" ] || cp "$archive" "$work/$name.tar.gz"
    # Sent once to each host (parallel's --basefile), unpacked there once into a folder that is
    # renamed into place whole, so that jobs running side by side never see half of it.
    transfer=(--basefile "$name.tar.gz")
    top="\$HOME/.cache/zuv-render/$name"
    program="$top/demo-render"
    unpack="if [ ! -x $top/demo-render ]; then mkdir -p \$HOME/.cache/zuv-render && t=\$(mktemp -d $top.XXXXXX) && tar -C \$t -xzf $name.tar.gz && { mv -T \$t/$name $top 2>/dev/null || true; }; rm -rf \$t; fi; "
  fi
  # One job: part {} rendered in the login folder under a name of this run's own, its file and
  # log fetched back, then removed there (--cleanup).
  out="zuvr-$$-part-{}-of-$parts"
  # A try that fails says where (parallel names the host in the job's environment).
  job="${unpack:-}$program --video $out.$ext --part {}/$parts $(q ${job_opts[@]+"${job_opts[@]}"})2>$out.log \
|| { s=\$?; echo \"failed: part {} on \$PARALLEL_SSHLOGIN (exit \$s)\"; exit \$s; }"
  cp "$hosts" "$work/hosts"
  status=0
  # parallel's progress line asks the terminal for its size, and its shell complains on stderr
  # where there is none (a batch job, a log file): those complaints are left out.
  (cd "$work" && echo "$todo" | parallel --sshloginfile hosts ${transfer[@]+"${transfer[@]}"} \
      --return "$out.$ext" --return "$out.log" --cleanup \
      --retries "$retries" --joblog "$parts_dir/logs/joblog" --line-buffer --eta "$job" \
      2> >(grep --line-buffered -v 'cannot open /dev/tty' >&2)) >"$work/out" || status=$?
  # Each failed try, from the jobs' own words (--line-buffer passes on the output of tries that
  # are retried, which parallel otherwise drops); where a part that failed was done in the end,
  # from parallel's job log.
  sed -n 's/^failed: part \([0-9]*\) on \(.*\)/render-ssh.sh: part \1 failed on \2/p' "$work/out" >&2
  awk -F'\t' 'NR == FNR { if ($0 ~ /^failed: part /) { split($0, a, " "); failed[a[3]] = 1 }; next }
    FNR > 1 && $7 == 0 && $8 == 0 { split($9, w, "--part "); split(w[2], p, "/")
      if (p[1] in failed) print "render-ssh.sh: part " p[1] " tried again on " $2 ": done" > "/dev/stderr" }' \
    "$work/out" "$parts_dir/logs/joblog"
  for f in "$work/zuvr-$$-part-"*"-of-$parts".*; do
    [ -e "$f" ] || continue
    base=$(basename "$f"); base=${base#"zuvr-$$-"}
    case "$f" in *.log) mv -f "$f" "$parts_dir/logs/$base" ;; *) mv -f "$f" "$parts_dir/$base" ;; esac
  done
  [ $status = 0 ] || echo "$prog: $status part(s) failed on every host tried; see $parts_dir/logs/" >&2
else
  echo "$prog: all $parts parts are there"
fi
bash "$join_script" "${job_args[@]}" --parts "$parts" || {
  echo "$prog: run the same command again to render the parts at fault and join" >&2; exit 1; }

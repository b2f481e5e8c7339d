#!/usr/bin/env bash
# Renders the show's video on a Slurm cluster: one job array with a task per part
# (demo-render --part K/N) and a join job that starts when every part has ended well.
#
#   render-slurm.sh --video FILE [--size WxH] [--fps N] [--from MS] [--to MS] [--lossless] --parts N
#                   [--partition P] [--time T] [--cpus-per-task C] [--wait] [-- SBATCH_OPTION...]
#
# FILE and its folder of parts (show.mp4: show.parts/, with the parts' logs in show.parts/logs/)
# must be on storage that every node sees. The video options are demo-render's. Options after
# `--` go to both sbatch calls as they are, and sbatch's SBATCH_* environment variables (account,
# partition, time limit) apply as usual. Prints the jobs' ids and returns once they are queued;
# with --wait, waits for the join and exits with its status (0: FILE written).
#
# Run again on the same FILE, it submits only the parts that are missing, cut short or made with
# other settings, then the join. A join whose parts failed is cancelled, not left queued.
set -euo pipefail
prog="render-slurm.sh"
. "$(dirname "$0")/render-common.sh"

sbatch_args=() wait_join=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --wait) wait_join=1; shift ;;
    --partition|--time|--cpus-per-task)
      [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
      sbatch_args+=("$1=$2"); shift 2 ;;
    --) shift; sbatch_args+=("$@"); break ;;
    --*=*) set -- "${1%%=*}" "${1#*=}" "${@:2}" ;;
    --*) read_video_option "$@"
         [ "$taken" -gt 0 ] || { echo "$prog: unknown option '$1' (see --help)" >&2; exit 2; }
         shift "$taken" ;;
    *) echo "$prog: unexpected '$1' (see --help)" >&2; exit 2 ;;
  esac
done
check_video_options
command -v sbatch >/dev/null || { echo "$prog: no sbatch here: run it on a Slurm login node" >&2; exit 1; }
find_render
mkdir -p "$(dirname -- "$video")"
video=$(realpath -- "$video")
check_video_options  # the parts' folder of the absolute path
mkdir -p "$parts_dir/logs"
join_script=$render_here/render-join.sh
name=$(basename -- "${video%.*}")
# The render options again, with the absolute FILE, for the jobs.
job_opts=()
for ((i = 0; i < ${#render_args[@]}; i++)); do
  if [ "${render_args[$i]}" = --video ]; then i=$((i + 1)); else job_opts+=("${render_args[$i]}"); fi
done
job_args=(--video "$video" ${job_opts[@]+"${job_opts[@]}"})

# The parts to render: all of them, or those that are not there whole.
todo=$(bash "$join_script" "${job_args[@]}" --parts "$parts" --check 2>/dev/null) ||
  { echo "$prog: cannot check the parts in $parts_dir" >&2; exit 1; }
# As sbatch's --array takes them: runs of numbers as ranges (1-16, or 2,5-7).
todo=$(echo "$todo" | awk 'NF { if (NR > 1 && $1 == last + 1) { last = $1; next }
    if (started) printf "%s%s,", first, (last > first ? "-" last : ""); first = last = $1; started = 1 }
  END { if (started) printf "%s%s", first, (last > first ? "-" last : "") }')

q() { [ $# -eq 0 ] || printf '%q ' "$@"; }
q1() { printf '%q' "$1"; }
part_job=""
if [ -n "$todo" ]; then
  # Each task names itself after its part in squeue, then becomes demo-render (which a scancel's
  # SIGTERM reaches, and which then ends its file cleanly); its log shows the progress. The task
  # is named as ARRAY_TASK: a task's own SLURM_JOB_ID can be the array's, and an update of that id
  # renames every task the array has not split off yet.
  # shellcheck disable=SC2016  # expanded by the array task, not here
  k='$SLURM_ARRAY_TASK_ID'
  script="scontrol update JobId=\${SLURM_ARRAY_JOB_ID}_$k JobName=zuv-part-$k-of-$parts-$(q1 "$name") 2>/dev/null; \
exec $(q1 "$render") --video $(q1 "$parts_dir")/part-$k-of-$parts.$ext --part $k/$parts $(q ${job_opts[@]+"${job_opts[@]}"})"
  part_job=$(sbatch --parsable --array="$todo" --job-name="zuv-parts-of-$parts-$name" \
             --chdir="$parts_dir" --output="$parts_dir/logs/part-%a-of-$parts.log" \
             ${sbatch_args[@]+"${sbatch_args[@]}"} --wrap="$script")
  part_job=${part_job%%;*}
  echo "parts: job $part_job, array tasks $todo (task K renders part K of $parts; logs in $parts_dir/logs/)"
else
  echo "parts: all $parts are there"
fi
join_cmd="exec bash $(q "$join_script") $(q "${job_args[@]}") --parts $parts"
dependency=()
[ -n "$part_job" ] && dependency=(--dependency="afterok:$part_job" --kill-on-invalid-dep=yes)
join_job=$(sbatch --parsable --job-name="zuv-join-of-$parts-$name" --chdir="$parts_dir" \
           --output="$parts_dir/logs/join.log" ${dependency[@]+"${dependency[@]}"} \
           ${sbatch_args[@]+"${sbatch_args[@]}"} --wrap="$join_cmd")
join_job=${join_job%%;*}
echo "join: job $join_job (log $parts_dir/logs/join.log), writes $video"
[ $wait_join = 1 ] || exit 0

# --wait: until the join has ended; then its outcome, and on failure what happened to the parts.
job_state() { scontrol -o show job "$1" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | head -1 | cut -d= -f2; }
unknown=0
while :; do
  state=$(job_state "$join_job")
  case "$state" in
    PENDING|RUNNING|CONFIGURING|COMPLETING|SUSPENDED|REQUEUED|RESIZING) unknown=0 ;;
    "") # The controller forgets ended jobs after a while (MinJobAge): the video tells then.
        if [ -s "$video" ] && [ "$video" -nt "$parts_dir/logs" ]; then state=COMPLETED; break; fi
        unknown=$((unknown + 1))
        [ $unknown -lt 30 ] || { state=UNKNOWN; break; } ;;
    *) break ;;
  esac
  sleep 2
done
if [ "$state" = COMPLETED ]; then
  tail -n 1 "$parts_dir/logs/join.log"
  exit 0
fi
echo "$prog: the join (job $join_job) ended $state" >&2
if [ -n "$part_job" ]; then
  scontrol -o show job "$part_job" 2>/dev/null | while read -r line; do
    task=$(echo "$line" | grep -o 'ArrayTaskId=[0-9]*' | cut -d= -f2)
    st=$(echo "$line" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2)
    [ "$st" = COMPLETED ] || echo "$prog: part $task: $st (log $parts_dir/logs/part-$task-of-$parts.log)" >&2
  done
fi
bash "$join_script" "${job_args[@]}" --parts "$parts" --check >/dev/null || true
echo "$prog: run the same command again to render the parts at fault and join" >&2
exit 1

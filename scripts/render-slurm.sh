#!/usr/bin/env bash
# Renders the show's video on a Slurm cluster: one job array with a task per part
# (demo-render --parts N --part K) and a join job (demo-render --join) that starts when every
# part has ended well.
#
#   render-slurm.sh --video FILE [demo-render's video options] --parts N
#                   [--partition P] [--time T] [--cpus-per-task C] [--wait] [-- SBATCH_OPTION...]
#
# FILE and its folder of parts (show.mp4: show.parts/, with the parts' logs in show.parts/logs/)
# must be on storage that every node sees. The video options are demo-render's, checked by it
# before anything is submitted. --time is each job's time limit: a part that hangs is ended
# there. Options after `--` go to both sbatch calls as they are, and sbatch's SBATCH_* variables
# apply as usual. Prints the jobs' ids and returns once they are queued; with --wait, waits for
# the join and exits with its status (0: FILE written).
#
# Run again on the same FILE, it submits only the parts that are missing or at fault, then the
# join; while jobs of FILE are still queued or running it says so and exits 1. A join whose parts
# failed is cancelled, not left queued.
set -euo pipefail
prog='render-slurm.sh'
. "$(dirname "$0")/render-common.sh"

sbatch_args=() wait_join=0
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --wait) wait_join=1; shift ;;
    --partition|--time|--cpus-per-task)
      [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
      sbatch_args+=("$1=$2"); shift 2 ;;
    --partition=*|--time=*|--cpus-per-task=*) sbatch_args+=("$1"); shift ;;
    --) shift; sbatch_args+=("$@"); break ;;
    *) read_render_option "$@"; shift "$taken" ;;
  esac
done
find_render
mkdir -p -- "$(dirname -- "$video")"
check_with_render
command -v sbatch >/dev/null || { echo "$prog: no sbatch here: run it on a Slurm login node" >&2; exit 1; }
lock_run

# The jobs of this video carry a key made from its path: another run's are found by it, and the
# name shown in squeue is the video's name in plain letters.
key=$(printf '%s' "$video" | cksum | cut -d' ' -f1)
plain=$(printf "%s" "$(basename -- "${video%.*}")" | LC_ALL=C tr -c 'A-Za-z0-9._+-' '_' | cut -c1-40)
busy=$(squeue -h -u "$(id -un)" -o '%i %j %T' 2>/dev/null | awk -v k="-$key" 'substr($2, length($2) - length(k) + 1) == k' || true)
if [ -n "$busy" ]; then
  echo "$prog: $video is already being rendered by these jobs (wait for them, or scancel them):" >&2
  # shellcheck disable=SC2001  # indents every line of the list
  echo "$busy" | sed 's/^/  /' >&2
  exit 1
fi

# The parts to render: all of them, or those that are not there whole.
todo=$("$render" "${set_args[@]}" --check-parts) || { echo "$prog: cannot check the parts in $parts_dir" >&2; exit 1; }
# As sbatch's --array takes them: runs of numbers as ranges (1-16, or 2,5-7).
todo=$(echo "$todo" | awk 'NF { if (NR > 1 && $1 == last + 1) { last = $1; next }
    if (started) printf "%s%s,", first, (last > first ? "-" last : ""); first = last = $1; started = 1 }
  END { if (started) printf "%s%s", first, (last > first ? "-" last : "") }')

# The job scripts are files of constant text; every value reaches them as an argument. Each
# writes its own log in the folder of parts (its working folder): Slurm's --output would read the
# folder's name as a pattern (%, \\).
jobs_dir=$(mktemp -d)
trap 'rm -rf "$jobs_dir"' EXIT
cat >"$jobs_dir/part.sh" <<'JOB'
#!/bin/sh
# Task K of the array renders part K. $1: the name for squeue; the rest: demo-render's command.
# The task renames itself as ARRAY_TASK: a task's own SLURM_JOB_ID can be the array's, and an
# update of that id renames every task the array has not split off yet.
name=$1 parts=$2; shift 2
exec >"logs/part-$SLURM_ARRAY_TASK_ID-of-$parts.log" 2>&1
scontrol update JobId="${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}" JobName="zuv-part-${SLURM_ARRAY_TASK_ID}-$name" 2>/dev/null
exec "$@" --part "$SLURM_ARRAY_TASK_ID"
JOB
cat >"$jobs_dir/join.sh" <<'JOB'
#!/bin/sh
# The join: demo-render's command as the arguments.
exec >logs/join.log 2>&1
exec "$@"
JOB
part_job=""
if [ -n "$todo" ]; then
  part_job=$(sbatch --parsable --array="$todo" --job-name="zuv-parts-of-$parts-$plain-$key" \
             --chdir="$parts_dir" --output=/dev/null \
             ${sbatch_args[@]+"${sbatch_args[@]}"} "$jobs_dir/part.sh" "of-$parts-$plain-$key" "$parts" "$render" "${set_args[@]}")
  part_job=${part_job%%;*}
  echo "parts: job $part_job, array tasks $todo (task K renders part K of $parts; logs in $parts_dir/logs/)"
else
  echo "parts: all $parts are there"
fi
dependency=()
[ -n "$part_job" ] && dependency=(--dependency="afterok:$part_job" --kill-on-invalid-dep=yes)
join_job=$(sbatch --parsable --job-name="zuv-join-of-$parts-$plain-$key" --chdir="$parts_dir" \
           --output=/dev/null ${dependency[@]+"${dependency[@]}"} \
           ${sbatch_args[@]+"${sbatch_args[@]}"} "$jobs_dir/join.sh" "$render" "${set_args[@]}" --join)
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
  cat "$parts_dir/logs/join.log"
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
"$render" "${set_args[@]}" --check-parts >/dev/null || true
echo "$prog: run the same command again to render the parts at fault and join" >&2
exit 1

# Sourced by render-join.sh, render-slurm.sh and render-ssh.sh: where demo-render is, and the
# render's options handed to it. Everything about the render (its options' ranges, the parts'
# names and frames, the check of a set and the join) is demo-render's; the scripts only place
# work and pass its messages on.
# shellcheck shell=bash
# A library sourced by the render scripts: the variables it reads (prog) and sets (data, size,
# taken, ...) are theirs.
# shellcheck disable=SC2034,SC2154

# The folder of the calling script: in the release archive demo-render and data/ are beside it;
# in a source tree the scripts are in scripts/ and the programs in build/.
render_here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)

# demo-render to run: $ZUV_RENDER, else beside the script (archive), else the source tree's build/.
find_render() {
  if [ -n "${ZUV_RENDER:-}" ]; then render=$ZUV_RENDER
  elif [ -x "$render_here/demo-render" ]; then render=$render_here/demo-render
  elif [ -x "$render_here/../build/demo-render" ]; then render=$(cd "$render_here/../build" && pwd)/demo-render
  else echo "$prog: cannot find demo-render beside $render_here or in its ../build (set ZUV_RENDER)" >&2; exit 1
  fi
}

# The render's options: --video FILE and --parts N are read here (the jobs need them apart), the
# rest is handed to demo-render as given.
video="" parts="" render_args=()
# Reads one option at $1 (its value at $2). Sets `taken` to the words used.
read_render_option() {
  taken=1
  case "$1" in
    --video|--parts)
      [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
      if [ "$1" = --video ]; then video=$2; else parts=$2; fi
      taken=2 ;;
    --video=*) video=${1#--video=} ;;
    --parts=*) parts=${1#--parts=} ;;
    *) render_args+=("$1") ;;
  esac
}

# demo-render checks the options (its messages passed on, its exit status kept) and names the
# video (absolute), its folder of parts and the parts' extension: video, parts_dir, ext.
check_with_render() {
  [ -n "$video" ] || { echo "$prog: --video FILE is required" >&2; exit 2; }
  [ -n "$parts" ] || { echo "$prog: --parts N is required" >&2; exit 2; }
  local answer status=0
  answer=$(mktemp)
  "$render" --video "$video" --parts "$parts" ${render_args[@]+"${render_args[@]}"} --check-options >"$answer" ||
    status=$?
  if [ $status = 0 ]; then
    { IFS= read -r -d '' video && IFS= read -r -d '' parts_dir && IFS= read -r -d '' ext; } <"$answer" || status=1
    [ $status = 0 ] || echo "$prog: demo-render --check-options gave no answer" >&2
  fi
  rm -f "$answer"
  [ $status = 0 ] || exit $status
  parts=$((10#$parts))
  set_args=(--video "$video" --parts "$parts" ${render_args[@]+"${render_args[@]}"})
}

# The run's lock on the folder of parts, held until this script ends (fd 9): a second run of the
# same video says which run holds it and exits 1.
lock_run() {
  mkdir -p "$parts_dir/logs"
  exec 9>>"$parts_dir/.run.lock"
  if ! flock -n 9; then
    echo "$prog: $video is already being rendered ($(head -1 "$parts_dir/.run.lock" 2>/dev/null || echo "another run"))" >&2
    exit 1
  fi
  printf '%s, process %s on %s\n' "$prog" "$$" "$(hostname)" >"$parts_dir/.run.lock"
}

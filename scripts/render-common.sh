# Sourced by render-join.sh, render-slurm.sh and render-ssh.sh: demo-render's video options read
# into variables, where the programs are, how parts are named and which frames each one holds.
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

# The show's data folder as demo-render finds it: the working directory's, else beside the
# program or in its parent folder.
find_data() {
  local d
  for d in "$PWD/data" "$(dirname "$render")/data" "$(dirname "$render")/../data"; do
    [ -f "$d/music/track.mp3" ] && { data=$(cd "$d" && pwd); return; }
  done
  data=""
}

show_end_ms=122300

# demo-render's video options, checked the way demo-render checks them (it checks them again).
video="" size=1920x1080 fps=60 from_ms=0 to_ms=$show_end_ms lossless=0 parts=0
render_args=()  # the options as given, for demo-render
whole_number() {  # NAME VALUE MIN MAX
  [[ $2 =~ ^[0-9]{1,9}$ ]] && [ $((10#$2)) -ge "$3" ] && [ $((10#$2)) -le "$4" ] ||
    { echo "$prog: $1 wants a whole number from $3 to $4, not '$2'" >&2; exit 2; }
}
# Reads one video option at $1 (its value at $2). Sets `taken` to the words used (0: not one).
read_video_option() {
  taken=2
  case "$1" in
    --video) video=$2 ;;
    --size) [[ $2 =~ ^[0-9]{1,5}x[0-9]{1,5}$ ]] || { echo "$prog: --size wants WxH, not '$2'" >&2; exit 2; }
            size=$2 ;;
    --fps) whole_number --fps "$2" 1 1000; fps=$((10#$2)) ;;
    --from) whole_number --from "$2" 0 3600000; from_ms=$((10#$2)) ;;
    --to) whole_number --to "$2" 0 3600000; to_ms=$((10#$2)) ;;
    --parts) whole_number --parts "$2" 1 10000; parts=$((10#$2)); return ;;
    --lossless) lossless=1; taken=1; render_args+=(--lossless); return ;;
    *) taken=0; return ;;
  esac
  [ $# -ge 2 ] || { echo "$prog: $1 needs a value" >&2; exit 2; }
  render_args+=("$1" "$2")
}
check_video_options() {
  [ -n "$video" ] || { echo "$prog: --video FILE is required" >&2; exit 2; }
  [ "$parts" -ge 1 ] || { echo "$prog: --parts N is required" >&2; exit 2; }
  case "$video" in
    *.mp4|*.mov|*.m4v|*.mkv) ;;
    *) echo "$prog: --video: name the file .mp4 (or .mkv with --lossless), not '$video'" >&2; exit 2 ;;
  esac
  if [ $lossless = 1 ] && [[ $video != *.mkv ]]; then
    echo "$prog: --lossless writes Matroska: name the file .mkv" >&2; exit 2
  fi
  [ "$to_ms" -gt "$from_ms" ] || { echo "$prog: --to must come after --from" >&2; exit 2; }
  ext=${video##*.}
  # The parts' folder: beside the video, named after it.
  parts_dir="${video%.*}.parts"
  # The frames of the stretch (as demo-render counts them: the first step at or after each end).
  local end=$to_ms
  [ "$end" -lt $show_end_ms ] || end=$show_end_ms
  stretch_first=$(( (from_ms * fps + 999) / 1000 ))
  stretch_end=$(( (end * fps + 999) / 1000 ))
  [ $stretch_end -gt $stretch_first ] || stretch_end=$stretch_first
  local frames=$((stretch_end - stretch_first))
  [ $frames -ge "$parts" ] ||
    { echo "$prog: the stretch has $frames frames at $fps fps, fewer than $parts parts" >&2; exit 2; }
}
# The file of part K.
part_file() { echo "$parts_dir/part-$1-of-$parts.$ext"; }
# The frames of part K: "first end" (end excluded), as demo-render --part K/N takes them.
part_frames() {
  local frames=$((stretch_end - stretch_first))
  echo "$((stretch_first + ($1 - 1) * frames / parts)) $((stretch_first + $1 * frames / parts))"
}

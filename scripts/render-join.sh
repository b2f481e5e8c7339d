#!/usr/bin/env bash
# Joins the parts of a render made with demo-render --part K/N into one video, after checking the
# set: every part there once, none cut short (its frames counted in the file), all made with the
# same settings and program version. The video streams are copied, not encoded again; the
# soundtrack is laid once over the whole from the track, as a render on one machine lays it.
#
#   render-join.sh --video FILE [--size WxH] [--fps N] [--from MS] [--to MS] [--lossless] --parts N
#                  [--check] [PART_FILE...]
#
# The options are those the parts were rendered with. The part files are FILE's folder of parts
# (show.mp4: show.parts/part-K-of-N.mp4) unless named. A bad set: each fault on stderr, naming the
# part, exit status 1, and no FILE written (it is made under a temporary name and renamed).
# --check only checks, and prints the numbers of the parts to render again (missing, cut short,
# unreadable or made otherwise), one a line; exit status 0.
set -euo pipefail
prog="render-join.sh"
. "$(dirname "$0")/render-common.sh"

check_only=0
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check_only=1; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --*=*) set -- "${1%%=*}" "${1#*=}" "${@:2}" ;;
    --*) read_video_option "$@"
         [ "$taken" -gt 0 ] || { echo "$prog: unknown option '$1' (see --help)" >&2; exit 2; }
         shift "$taken" ;;
    *) files+=("$1"); shift ;;
  esac
done
check_video_options
find_render
version=$("$render" --version | awk '{print $2}')
if [ ${#files[@]} -eq 0 ]; then
  for k in $(seq 1 "$parts"); do
    f=$(part_file "$k"); [ -e "$f" ] && files+=("$f")
  done
fi
want_codec=h264
[ $lossless = 1 ] && want_codec=ffv1

declare -A codecs=()
# One ffprobe call per file: its tags and the video packets in it, each packet one frame.
declare -A good_file=() good_count=()
faults=()
fault() { faults+=("$1"); echo "$prog: $1" >&2; }
redo=()
for f in "${files[@]}"; do
  if ! info=$(ffprobe -v error -count_packets -select_streams v:0 \
                -show_entries stream=nb_read_packets:format_tags -of default=noprint_wrappers=1 -- "$f" 2>&1); then
    fault "$f: unreadable ($(echo "$info" | head -1))"; continue
  fi
  tag() { echo "$info" | sed -n "s/^TAG:$1=//Ip" | head -1; }
  part=$(tag zuv_part) range=$(tag zuv_frames)
  counted=$(echo "$info" | sed -n 's/^nb_read_packets=//p' | head -1)
  if ! [[ $part =~ ^([0-9]{1,5})/([0-9]{1,5})$ ]]; then
    fault "$f: not a part of a render (no part tags)"; continue
  fi
  k=$((10#${BASH_REMATCH[1]})) n=$((10#${BASH_REMATCH[2]}))
  if [ "$n" != "$parts" ]; then fault "$f: part $k of $n, not of $parts"; continue; fi
  if [ "$k" -lt 1 ] || [ "$k" -gt "$parts" ]; then fault "$f: part $k of $n"; continue; fi
  # The settings it was made with against those asked for.
  read -r first end <<<"$(part_frames "$k")"
  differs=""
  [ "$(tag zuv_fps)" = "$fps" ] || differs+=" fps $(tag zuv_fps) (not $fps)"
  [ "$(tag zuv_size)" = "$size" ] || differs+=" size $(tag zuv_size) (not $size)"
  [ "$(tag zuv_stretch)" = "$stretch_first-$stretch_end" ] ||
    differs+=" frames of the stretch $(tag zuv_stretch) (not $stretch_first-$stretch_end)"
  [ "$range" = "$first-$end" ] || differs+=" its frames $range (not $first-$end)"
  codec=$(tag zuv_codec)
  [ "${codec%% *}" = "$want_codec" ] || differs+=" codec '$codec' (not $want_codec)"
  [ "$(tag zuv_version)" = "$version" ] || differs+=" version $(tag zuv_version) (not $version)"
  if [ -n "$differs" ]; then fault "part $k ($f) was made with other settings:$differs"; redo+=("$k"); continue; fi
  if ! [[ $counted =~ ^[0-9]+$ ]] || [ "$counted" != $((end - first)) ]; then
    fault "part $k ($f) is cut short: ${counted:-no} of $((end - first)) frames"; redo+=("$k"); continue
  fi
  if [ -n "${good_file[$k]:-}" ]; then
    fault "part $k is there twice: ${good_file[$k]} and $f"; good_count[$k]=$((good_count[$k] + 1)); continue
  fi
  good_file[$k]=$f good_count[$k]=1
  codecs[$k]=$codec
done
for k in $(seq 1 "$parts"); do
  [ -n "${good_file[$k]:-}" ] && continue
  printf '%s\n' "${redo[@]}" | grep -qx "$k" || fault "part $k is missing ($(part_file "$k"))"
  redo+=("$k")
done
# Every part with the same codec settings (H.264's preset and crf, the sound's codec).
declare -A seen_codecs=()
for k in "${!good_file[@]}"; do seen_codecs["${codecs[$k]}"]+=" $k"; done
if [ ${#seen_codecs[@]} -gt 1 ]; then
  for c in "${!seen_codecs[@]}"; do fault "parts${seen_codecs[$c]} were made with '$c'"; done
fi

if [ $check_only = 1 ]; then
  printf '%s\n' "${redo[@]}" | sort -nu | sed '/^$/d'
  exit 0
fi
if [ ${#faults[@]} -gt 0 ]; then
  echo "$prog: the parts do not make the video; $video not written" >&2
  exit 1
fi

# The join: the parts' video streams copied in order, the track's span of the whole laid once.
find_data
out_dir=$(dirname -- "$video")
tmp=$(mktemp "$out_dir/.join-XXXXXX.$ext")
list=$(mktemp)
trap 'rm -f "$tmp" "$list"' EXIT
for k in $(seq 1 "$parts"); do
  path=$(realpath -- "${good_file[$k]}")
  printf "file '%s'\n" "${path//\'/\'\\\'\'}" >>"$list"
done
start=$(awk -v f="$stretch_first" -v r="$fps" 'BEGIN { printf "%.6f", f / r }')
length=$(awk -v f="$((stretch_end - stretch_first))" -v r="$fps" 'BEGIN { printf "%.6f", f / r }')
args=(-hide_banner -loglevel error -nostdin -y -f concat -safe 0 -i "$list")
# The track's own MP3 frames (H.264) or FLAC (lossless), as demo-render lays them; silence
# without a track.
if [ -n "$data" ]; then
  args+=(-ss "$start" -t "$length" -i "$data/music/track.mp3")
else
  args+=(-t "$length" -f lavfi -i anullsrc=r=44100:cl=stereo)
fi
args+=(-map 0:v -map 1:a -shortest -map_metadata -1 -c:v copy)
if [ $lossless = 1 ]; then
  args+=(-c:a flac)
else
  if [ -n "$data" ]; then args+=(-c:a copy); else args+=(-c:a aac -b:a 192k); fi
  [ "$ext" = mkv ] || args+=(-movflags +faststart)
fi
ffmpeg "${args[@]}" "$tmp" || { echo "$prog: ffmpeg failed joining the parts; $video not written" >&2; exit 1; }
chmod 644 "$tmp"
mv -f -- "$tmp" "$video"
trap 'rm -f "$list"' EXIT
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 -- "$video")
echo "$video ($frames frames at $fps fps, joined from $parts parts)"

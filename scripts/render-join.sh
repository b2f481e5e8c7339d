#!/usr/bin/env bash
# Joins the parts of a render made with demo-render --parts N into one video: demo-render --join,
# which checks every part (each decoded whole and checked against the checksum of its pictures)
# and lays the show's track over the whole. With --check, demo-render --check-parts: prints the
# numbers of the parts to render again, one a line, each fault on stderr.
#
#   render-join.sh --video FILE [demo-render's video options] --parts N [--check]
set -euo pipefail
prog="render-join.sh"
. "$(dirname "$0")/render-common.sh"

mode=--join
args=()
for a in "$@"; do
  case "$a" in
    --check) mode=--check-parts ;;
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$a") ;;
  esac
done
find_render
exec "$render" ${args[@]+"${args[@]}"} "$mode"

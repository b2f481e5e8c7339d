#!/usr/bin/env bash
# Regenerates the pictures under docs/ from data/: the contact sheet of the 21 textures and a
# spectrogram of the soundtrack. Needs the makedata tool (built with ZUV_BUILD_TOOLS=ON), ffmpeg
# and sox.   usage: tools/make_docs.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/make_docs.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
"$build/tools/makedata" --contact-sheet "$root/data" "$root/docs/contact_sheet.png"
wav=$(mktemp --suffix=.wav)
trap 'rm -f "$wav"' EXIT
ffmpeg -v error -y -i "$root/data/music/track.mp3" "$wav"
sox "$wav" -n remix - spectrogram -x 1600 -y 400 -z 90 -t "track.mp3 (150 BPM)" -o "$root/docs/spectrogram.png"

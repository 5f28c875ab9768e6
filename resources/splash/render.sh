#!/usr/bin/env bash
# Renders the splash's pictures from their sources into this folder (or the folder given):
# logo.bmp (400 x 300, 24 bits) from logo.svg, and the word pictures and gauge textures from
# pixels.py. Needs rsvg-convert (librsvg2-bin), ImageMagick and Python 3, which
# scripts/setup.sh installs; the build itself needs none.
# The pictures come out the same, byte for byte, on every machine set up by scripts/setup.sh:
# the logo's text finds only the DejaVu Sans files of fonts-dejavu-core, unhinted, in grey
# levels, and every tool runs in the clean environment of ../render_env.sh (what can still
# differ: see there).
# With --check it renders into a temporary folder instead, prints the committed files that
# differ from it and fails when any does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../render_env.sh
source "$here/../render_env.sh"
files=(logo.bmp load.bmp done.bmp gauge_back.bmp gauge_fore.bmp)
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
render_prepare
if $check; then
  out=$(render_out "$render_tmp/out")
else
  out=$(render_out "${1:-$here}")
fi
render_run rsvg-convert -w 400 -h 300 "$here/logo.svg" -o "$render_tmp/logo.png"
render_run /usr/bin/convert "$render_tmp/logo.png" -background '#0a1c45' -flatten -type TrueColor "BMP3:$out/logo.bmp"
render_run /usr/bin/python3 "$here/pixels.py" "$out"
if $check; then
  render_check "$out" "$here" "${files[@]}"
else
  cd "$out" && ls -l "${files[@]}"
fi

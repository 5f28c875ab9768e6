#!/usr/bin/env bash
# Renders the splash's pictures from their sources into this folder: logo.bmp (400 x 300,
# 24 bits) from logo.svg, and the word pictures and gauge textures from pixels.py.
# Needs rsvg-convert (librsvg2-bin), ImageMagick and Python 3; the build itself needs none.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 400 -h 300 logo.svg -o "$tmp/logo.png"
/usr/bin/convert "$tmp/logo.png" -background '#0a1c45' -flatten -type TrueColor BMP3:logo.bmp
python3 pixels.py .
ls -l logo.bmp load.bmp done.bmp gauge_back.bmp gauge_fore.bmp

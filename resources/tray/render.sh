#!/usr/bin/env bash
# Renders the tray's pictures from their sources into this folder: tray.png (32 x 32) from
# tray.svg and the five 11 x 11 menu glyphs from glyphs.py.
# Needs rsvg-convert (librsvg2-bin) and Python 3; the build itself needs neither.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 32 -h 32 tray.svg -o tray.png
python3 glyphs.py .
ls -l tray.png start.png stop.png home.png page.png exit.png

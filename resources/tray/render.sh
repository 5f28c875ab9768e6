#!/usr/bin/env bash
# Renders the tray's pictures from their sources into this folder (or the folder given):
# tray.png (32 x 32) from tray.svg and the five 11 x 11 menu glyphs from glyphs.py.
# Needs rsvg-convert (librsvg2-bin) and Python 3, which scripts/setup.sh installs; the build
# itself needs neither.
# The pictures come out the same, byte for byte, on every machine set up by scripts/setup.sh:
# the icon has no text, and both tools run in the clean environment of ../render_env.sh (what
# can still differ: see there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../render_env.sh
source "$here/../render_env.sh"
out=$(render_out "${1:-$here}")
render_prepare
render_run rsvg-convert -w 32 -h 32 "$here/tray.svg" -o "$out/tray.png"
render_run /usr/bin/python3 "$here/glyphs.py" "$out"
cd "$out" && ls -l tray.png start.png stop.png home.png page.png exit.png

#!/usr/bin/env bash
# Renders the tray's pictures from their sources into this folder (or the folder given):
# tray.png (32 x 32) from tray.svg and the five 11 x 11 menu glyphs from glyphs.py.
# Needs rsvg-convert (librsvg2-bin) and Python 3, which scripts/setup.sh installs; the build
# itself needs neither.
# The pictures come out the same, byte for byte, on every machine set up by scripts/setup.sh:
# the icon has no text, and both tools run in the clean environment of ../render_env.sh (what
# can still differ: see there).
# With --check it renders into a temporary folder instead, prints the committed files that
# differ from it and fails when any does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../render_env.sh
source "$here/../render_env.sh"
files=(tray.png start.png stop.png home.png page.png exit.png)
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
render_run rsvg-convert -w 32 -h 32 "$here/tray.svg" -o "$out/tray.png"
render_run /usr/bin/python3 "$here/glyphs.py" "$out"
if $check; then
  render_check "$out" "$here" "${files[@]}"
else
  cd "$out" && ls -l "${files[@]}"
fi

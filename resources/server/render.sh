#!/usr/bin/env bash
# Remakes the server window's pictures in resources/server/images from render_artwork.cpp.
# Usage: resources/server/render.sh [build folder [output folder]]
#        (defaults: build/ and resources/server/images)
# The pictures come out the same, byte for byte, on every machine set up by scripts/setup.sh:
# the renderer loads its two font files by path and draws them unhinted in grey levels, and it
# runs in the clean environment of resources/render_env.sh (what can still differ: see there).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
out=${2:-$top/resources/server/images}
# shellcheck source=SCRIPTDIR/../render_env.sh
source "$top/resources/render_env.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target render_server_artwork -j4
out=$(render_out "$out")
render_prepare
render_run "$build/resources/render_server_artwork" "$out"
echo "written to $out"

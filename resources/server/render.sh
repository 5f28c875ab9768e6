#!/usr/bin/env bash
# Remakes the server window's pictures in resources/server/images from render_artwork.cpp.
# Usage: resources/server/render.sh [build folder [output folder]]
#        (defaults: build/ and resources/server/images)
#        resources/server/render.sh --check [build folder]
#        renders into a temporary folder instead, prints the committed files that differ
#        from it and fails when any does
# The pictures come out the same, byte for byte, on every machine set up by scripts/setup.sh:
# the renderer loads its two font files by path and draws them unhinted in grey levels, and it
# runs in the clean environment of resources/render_env.sh (what can still differ: see there).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi
build=${1:-$top/build}
committed=$top/resources/server/images
# shellcheck source=SCRIPTDIR/../render_env.sh
source "$top/resources/render_env.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target render_server_artwork -j4
render_prepare
if $check; then
  out=$render_tmp/out
else
  out=$(render_out "${2:-$committed}")
fi
render_run "$build/resources/render_server_artwork" "$out"
if $check; then
  mapfile -t files < <(cd "$out" && ls; cd "$committed" && ls)
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
  render_check "$out" "$committed" "${files[@]}"
else
  echo "written to $out"
fi

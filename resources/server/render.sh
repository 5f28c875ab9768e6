#!/usr/bin/env bash
# Remakes the server window's pictures in resources/server/images from render_artwork.cpp.
# Usage: resources/server/render.sh [build folder]   (default: build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target render_server_artwork -j4
QT_QPA_PLATFORM=offscreen "$build/resources/render_server_artwork" "$top/resources/server/images"
echo "written to $top/resources/server/images"

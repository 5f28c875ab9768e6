#!/usr/bin/env bash
# Sets up, builds and starts the system on this machine: the server and one display client,
# each in a program folder of its own with the sample media.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/setup.sh" "$build"
if [ ! -x "$top/demo/run-demo.sh" ]; then
  echo "The programs are not built yet: this tree holds only the foundation libraries." >&2
  exit 1
fi
exec "$top/demo/run-demo.sh" "$build"

#!/usr/bin/env bash
# Sets up, builds and starts the system on this machine: the server and one display client,
# each in a program folder of its own (under a new temporary folder) with the sample media.
# Only the two programs are built: the tests and benchmarks are left to scripts/test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
"$top/scripts/setup.sh" "$build" Plakatix Client
exec "$top/demo/run-demo.sh" "$build"

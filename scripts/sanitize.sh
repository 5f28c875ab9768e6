#!/usr/bin/env bash
# Builds and runs tests under the sanitizers, each kind in a build folder of its own:
#
#   scripts/sanitize.sh [address|thread|all]   (default: all)
#
# address: AddressSanitizer with UndefinedBehaviorSanitizer over the platform, server and client
#          tests (build-asan/).
# thread:  ThreadSanitizer over the networking and client tests (build-tsan/).
# A finding in our code ends the test program that ran into it, so the pass fails. Leaks and
# races that belong to the system libraries are suppressed by the files in scripts/sanitizers/.
# The packages come from scripts/setup.sh; run it (or scripts/test.sh) first on a new machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-all}
jobs=$(nproc)
supp="$top/scripts/sanitizers"
export QT_QPA_PLATFORM=offscreen

# test_<name> programs of the given test folders (one program per test_*.cpp).
test_programs() {
  for folder in "$@"; do
    for src in "$top/tests/$folder"/test_*.cpp; do
      basename "$src" .cpp
    done
  done
}

configure() { # build folder, sanitizers
  # Without -Werror: under instrumentation GCC warns falsely (array bounds of Qt's shared
  # empty byte array); the warnings are the normal build's job.
  cmake -S "$top" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAKATIX_SANITIZE="$2" \
        -DPLAKATIX_BUILD_BENCHMARKS=OFF -DPLAKATIX_WERROR=OFF
}

address() {
  local build="$top/build-asan"
  configure "$build" address,undefined
  # The program tests start the real programs, and the gauge tests the gauge tool.
  local programs
  mapfile -t programs < <(test_programs platform platform/core server client)
  cmake --build "$build" -j"$jobs" --target Plakatix Client gaugeshot "${programs[@]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions="$supp/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -L '^(platform_core|platform|server|client)$'
}

thread() {
  local build="$top/build-tsan"
  configure "$build" thread
  cmake --build "$build" -j"$jobs" --target test_tcpserver test_connections \
        test_client_connection test_client_display test_client_records
  # Left out: the client's program tests start a process from a test program that runs
  # threads, which the thread sanitizer does not support; and the thousand-connection test,
  # which counts the process's threads in /proc, where the sanitizer has a thread of its own.
  # ignore_noninstrumented_modules: Qt is not built with the sanitizer; its own memory accesses
  # are not judged, only ours.
  TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1:suppressions="$supp/tsan.supp" \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" \
          -R '^(TcpServer|WrittenConnectionTest|ConnectionsTest|ClientConnectionTest|ClientDisplayTest|ClientRecordsTest)\.' \
          -E '^ConnectionsTest\.AThousandConnectAndDisconnectCyclesLeaveNoEntryAndNoThread$'
}

case "$kind" in
  address) address ;;
  thread) thread ;;
  all) address; thread ;;
  *) echo "usage: $0 [address|thread|all]" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Runs a command on the X display of $DISPLAY as it would run on a desktop: with a window
# manager (openbox) and/or a notification area (trayer) started first, or bare.
#
#   on_desktop.sh [--openbox] [--trayer] -- COMMAND [ARG...]
#
# Each helper is waited for (generously: CI machines are busy) until the X server shows it
# running, so that the command never races its start.
set -u
openbox=0
trayer=0
while [ $# -gt 0 ]; do
  case "$1" in
    --openbox) openbox=1 ;;
    --trayer) trayer=1 ;;
    --) shift; break ;;
    *) echo "on_desktop.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
}
trap cleanup EXIT

# Waits up to 60 s for a command to succeed.
wait_for() {
  for _ in $(seq 600); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

if [ "$openbox" = 1 ]; then
  # An empty configuration folder: the machine's own openbox settings play no part.
  config=$(mktemp -d)
  XDG_CONFIG_HOME=$config openbox --sm-disable >/dev/null 2>&1 &
  helpers+=($!)
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "on_desktop.sh: openbox did not start" >&2; exit 1; }
fi
if [ "$trayer" = 1 ]; then
  trayer --edge bottom --align right --widthtype pixel --width 64 --height 24 >/dev/null 2>&1 &
  helpers+=($!)
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null; xdpyinfo >/dev/null; \
    xprop -root | grep -q . && xwininfo -root -tree | grep -qi trayer' ||
    { echo "on_desktop.sh: trayer did not start" >&2; exit 1; }
fi

"$@"
status=$?
exit $status

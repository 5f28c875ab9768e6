#!/usr/bin/env bash
# Runs a command on the X display of $DISPLAY as it would run on a desktop: with a window
# manager (openbox) and/or a notification area (trayer) started first, or bare.
#
#   on_desktop.sh [--openbox] [--trayer] -- COMMAND [ARG...]
#
# Each helper is waited for until the X server shows it at work: the window manager's check
# window on the root, the notification area's ownership of the tray selection (asked with the
# tests' xprobe, $XPROBE). The waits are long (CI machines are busy), and each ends as soon as
# the helper is there.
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
config=""
cleanup() {
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  [ -n "$config" ] && rm -rf "$config"
}
trap cleanup EXIT

# Waits up to 120 s for a command to succeed.
wait_for() {
  local deadline=$((SECONDS + 120))
  while [ $SECONDS -lt $deadline ]; do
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
  pid=$!
  wait_for sh -c "kill -0 $pid && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
    { echo "on_desktop.sh: openbox did not start" >&2; exit 1; }
fi
if [ "$trayer" = 1 ]; then
  if [ ! -x "${XPROBE:-}" ]; then
    echo "on_desktop.sh: XPROBE does not name the xprobe program" >&2
    exit 2
  fi
  # A notification area that ended before it took the selection is started again.
  taken=0
  for _ in 1 2 3; do
    trayer --edge bottom --align right --widthtype pixel --width 64 --height 24 >/dev/null 2>&1 &
    helpers+=($!)
    pid=$!
    if wait_for sh -c "'$XPROBE' owner _NET_SYSTEM_TRAY_S0 || { kill -0 $pid || exit 0; exit 1; }" &&
      "$XPROBE" owner _NET_SYSTEM_TRAY_S0 >/dev/null; then
      taken=1
      break
    fi
  done
  [ "$taken" = 1 ] || { echo "on_desktop.sh: trayer did not take the tray selection" >&2; exit 1; }
fi

"$@"
status=$?
exit $status

#!/usr/bin/env bash
# Runs the desktop tests (test_desktop.cpp) against the real components:
# an X server (Xvfb) and, by MODE,
#   full       a D-Bus session (dbus-run-session) with the notification
#              server dunst and the tray trayer
#   noservice  a D-Bus session without any notification service, no tray
#   nobus      no session bus at all, no tray
# Exit 77 (skipped) when a tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:?usage: run-desktop-tests.sh full|noservice|nobus TEST-PROGRAM}
bin=$(realpath "${2:?test program}")

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# Inside the D-Bus session of the full set-up: dunst and trayer first.
if [ "$mode" = inner-full ]; then
  dunst -config "$here/dunstrc" >"$ZAL_WORK/dunst.log" 2>&1 &
  dunst_pid=$!
  for _ in $(seq 100); do dunstctl count >/dev/null 2>&1 && break; sleep 0.1; done
  trayer --edge top --align right --widthtype request --height 32 \
    --transparent false --tint 0x202020 >"$ZAL_WORK/trayer.log" 2>&1 &
  trayer_pid=$!
  status=0
  ZENTROVIA_DESKTOP=full "$bin" --gtest_filter='DesktopWithServer.*' || status=$?
  kill "$trayer_pid" "$dunst_pid" 2>/dev/null || true
  exit "$status"
fi

case "$mode" in
  full) need Xvfb dbus-run-session dbus-monitor dunst dunstctl trayer ;;
  noservice) need Xvfb dbus-run-session ;;
  nobus) need Xvfb ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

ZAL_WORK=$(mktemp -d)
export ZAL_WORK
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$ZAL_WORK"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 9.
Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$ZAL_WORK/display" \
  >"$ZAL_WORK/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$ZAL_WORK/display" ] && break; sleep 0.05; done
[ -s "$ZAL_WORK/display" ] || { echo "Xvfb did not start"; cat "$ZAL_WORK/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$ZAL_WORK/display")"
export QT_QPA_PLATFORM=xcb

case "$mode" in
  full)
    dbus-run-session --config-file="$here/session-bus.conf" -- "$0" inner-full "$bin"
    ;;
  noservice)
    ZENTROVIA_DESKTOP=noservice dbus-run-session --config-file="$here/session-bus.conf" -- \
      "$bin" --gtest_filter='DesktopWithoutService.*'
    ;;
  nobus)
    # An address that leads nowhere, so that no bus is started on demand.
    ZENTROVIA_DESKTOP=nobus DBUS_SESSION_BUS_ADDRESS="unix:path=$ZAL_WORK/no-bus" \
      "$bin" --gtest_filter='DesktopWithoutBus.*'
    ;;
esac

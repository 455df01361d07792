#!/usr/bin/env bash
# What a screen reader sees of the real program: the demo under a real X
# server in a D-Bus session of its own with the accessibility bus
# (at-spi2-core), its tree walked with pyatspi by atspi_tree.py. The tree is
# printed when a check fails.
# Usage: accessibility_tree.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool dbus-run-session gdbus
# Debian's pyatspi belongs to the system's Python.
python=/usr/bin/python3
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is not installed"
  exit 77
fi
here=$(cd "$(dirname "$0")" && pwd)

cat >"$work/session.sh" <<'INNER'
bin=$1 python=$2 checker=$3
# The accessibility bus first: the program joins it as it starts.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress >"$WORK/a11y-bus.txt" 2>&1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$bin" --demo \
  >"$WORK/out.txt" 2>&1 &
pid=$!
"$python" "$checker" "$WORK/tree.txt" >"$WORK/checks.txt" 2>&1
echo $? >"$WORK/rc.txt"
source "$E2E_COMMON"
end_program "$pid"
wait "$pid" 2>/dev/null
# The accessibility bus and its registry end with the session bus.
INNER

# The accessibility bus puts its socket into the runtime folder.
mkdir -m 700 "$work/runtime"
WORK=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
  XDG_RUNTIME_DIR=$work/runtime with_xvfb \
  dbus-run-session -- bash "$work/session.sh" "$bin" "$python" "$here/atspi_tree.py" \
  2>"$work/bus.log"

cat "$work/checks.txt" 2>/dev/null
check "every check on the AT-SPI tree passed" grep -qx 0 "$work/rc.txt"
if [ $failures -gt 0 ]; then
  echo "--- the tree"
  cat "$work/tree.txt" 2>/dev/null
  echo "--- program output"
  cat "$work/out.txt" 2>/dev/null
  echo "--- accessibility bus"
  cat "$work/a11y-bus.txt" 2>/dev/null
fi
[ $failures -eq 0 ]

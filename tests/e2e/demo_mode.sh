#!/usr/bin/env bash
# The real program started with "-demo" under a real X server: its window
# reports the camera's outage in the title, keeps simulating, ends cleanly on
# SIGTERM, and leaves no file or folder behind, neither in the configuration folder nor
# in the working folder (the demo's log folder is an unexpanded "~/…" text).
# Usage: demo_mode.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool
mkdir -p "$work/config" "$work/cwd"

# Runs inside the X server: start, find the window by its title, let the
# simulation run, then end the program with SIGTERM.
cat >"$work/session.sh" <<'EOF'
bin=$1
"$bin" -demo >"$WORK/out.txt" 2>&1 &
pid=$!
# The first update cycle sets the title from the caption of the form.
source "$E2E_COMMON"
window_title '*AUSFALL*' >"$WORK/title.txt"
sleep 3
kill -0 "$pid" 2>/dev/null && echo alive >"$WORK/alive.txt"
kill -s TERM "$pid"
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -s KILL "$pid"
  echo hung >"$WORK/rc.txt"
else
  wait "$pid"
  echo $? >"$WORK/rc.txt"
fi
EOF

(cd "$work/cwd" &&
  WORK=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state with_xvfb \
    bash "$work/session.sh" "$bin")

check "the title reports one outage" \
  grep -qx '1× AUSFALL – KP-Zentrovia' "$work/title.txt"
check "the program kept running for 3 s" [ -f "$work/alive.txt" ]
check "SIGTERM ended it with exit code 0" grep -qx 0 "$work/rc.txt"
files=$(find "$work/config" "$work/cwd" -mindepth 1)
check "no file or folder appeared" \
  [ -z "$files" ]
if [ $failures -gt 0 ]; then
  echo "--- title: $(cat "$work/title.txt" 2>/dev/null)"
  echo "--- exit: $(cat "$work/rc.txt" 2>/dev/null)"
  echo "--- found: $files"
  echo "--- program output"
  cat "$work/out.txt" 2>/dev/null
fi
[ $failures -eq 0 ]

#!/usr/bin/env bash
# The real program under a real X server: at start the cursor waits in the
# address edit. The menu's shortcuts must work from there, also those that a
# line edit on Linux claims for itself (Ctrl+E would move to the end of the
# line instead of opening "Einstellungen...").
# Usage: shortcuts_in_edit.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool
mkdir -p "$work/config"

cat >"$work/session.sh" <<'EOF'
bin=$1
"$bin" >"$WORK/out.txt" 2>&1 &
pid=$!
find_window() {  # name regex; waits up to 5 s
  local w=
  for _ in $(seq 1 50); do
    w=$(xdotool search --all --onlyvisible --pid $pid --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
prompt=$(find_window 'ist kostenlos')
[ -n "$prompt" ] && xdotool windowfocus --sync "$prompt" key Escape
main=$(find_window '^KP-Zentrovia –')
xdotool windowfocus --sync "$main" type --delay 20 '127.0.0.1'
xdotool windowfocus --sync "$main" key ctrl+e
dialog=$(find_window '^Einstellungen$')
if [ -n "$dialog" ]; then
  echo opened >"$WORK/settings.txt"
  xdotool windowfocus --sync "$dialog" key Escape
fi
sleep 0.3
kill -s TERM "$pid"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && kill -s KILL "$pid"
wait "$pid" 2>/dev/null
EOF

(cd "$work" &&
  WORK=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state with_xvfb \
    bash "$work/session.sh" "$bin")

if [ -f "$work/settings.txt" ]; then
  echo "ok   - Ctrl+E in the address edit opens the settings"
else
  echo "FAIL - Ctrl+E in the address edit opens the settings"
  cat "$work/out.txt" 2>/dev/null
  exit 1
fi

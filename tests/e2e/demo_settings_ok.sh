#!/usr/bin/env bash
# The real program with "-demo -einstellungen": the settings dialog opens by
# itself and the user confirms it with Enter (OK). Demo mode touches no files, so neither the configuration
# folder nor the working folder may hold anything afterwards (the demo's log
# folder is shown as an unexpanded "~/…" text, which must never become a
# folder named "~" in the working folder).
# Usage: demo_settings_ok.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool
mkdir -p "$work/config" "$work/cwd"

cat >"$work/session.sh" <<'EOF'
bin=$1
"$bin" -demo -einstellungen >"$WORK/out.txt" 2>&1 &
pid=$!
dialog=
for _ in $(seq 1 100); do
  dialog=$(xdotool search --all --onlyvisible --pid $pid --name '^Einstellungen$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
if [ -z "$dialog" ]; then echo "no dialog" >"$WORK/rc.txt"; kill -9 $pid; exit; fi
echo found >"$WORK/dialog.txt"
xdotool windowfocus --sync "$dialog" key Return
for _ in $(seq 1 50); do
  xdotool search --all --onlyvisible --pid $pid --name '^Einstellungen$' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.5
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

check "the settings dialog opened by itself" [ -f "$work/dialog.txt" ]
check "SIGTERM ended it with exit code 0" grep -qx 0 "$work/rc.txt"
files=$(find "$work/config" "$work/cwd" -mindepth 1)
check "no file or folder appeared" [ -z "$files" ]
if [ $failures -gt 0 ]; then
  echo "--- exit: $(cat "$work/rc.txt" 2>/dev/null)"
  echo "--- found: $files"
  cat "$work/out.txt" 2>/dev/null
fi
[ $failures -eq 0 ]

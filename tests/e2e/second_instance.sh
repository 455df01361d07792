#!/usr/bin/env bash
# One program per configuration, with the real binary under a real X server:
# a second start on the same INI file shows a message box that names the
# running program, says so on stderr and ends with a non-zero code, while the
# first goes on; once the first has died (kill -9, its lock file left
# behind), the next start takes the lock over. The window carries the logo
# mark as its icon.
# Usage: second_instance.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool xprop
app=$work/config/KP-Zentrovia
mkdir -p "$app"
printf '%s\r\n' '[Ueberwachung]' 'Autostart=0' '[Ziele]' 'Anzahl=1' \
  '[Ziel.1]' 'Adresse=127.0.0.1' 'Bezeichnung=Schleife' >"$app/Zentrovia.ini"

cat >"$work/session.sh" <<'EOF'
bin=$1
find_window() {  # pid, name regex; waits up to 10 s
  local w=
  for _ in $(seq 1 100); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
close_review_prompt() {
  local prompt
  prompt=$(find_window "$1" 'ist kostenlos')
  [ -n "$prompt" ] && xdotool windowfocus --sync "$prompt" key Escape
}
end_program() {  # pid: TERM, then KILL after 10 s
  kill -s TERM "$1" 2>/dev/null
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -s KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

"$bin" >"$WORK/first.out" 2>&1 &
first=$!
echo "$first" >"$WORK/first.pid"
close_review_prompt "$first"
main=$(find_window "$first" '^KP-Zentrovia –')
[ -n "$main" ] && echo yes >"$WORK/first.window"
[ -n "$main" ] && xprop -id "$main" _NET_WM_ICON WM_CLASS >"$WORK/first.props" 2>&1

# The second start: its message box, answered with Enter.
"$bin" >"$WORK/second.out" 2>"$WORK/second.err" &
second=$!
box=$(find_window "$second" '^KP-Zentrovia$')
if [ -n "$box" ]; then
  echo yes >"$WORK/second.box"
  xdotool windowfocus --sync "$box" key Return
fi
for _ in $(seq 1 100); do
  kill -0 "$second" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$second" 2>/dev/null; then
  echo running >"$WORK/second.code"
  kill -s KILL "$second"
else
  wait "$second"
  echo $? >"$WORK/second.code"
fi
kill -0 "$first" 2>/dev/null && echo yes >"$WORK/first.alive"

# The first dies without cleaning up; its lock file stays behind.
kill -s KILL "$first"
wait "$first" 2>/dev/null
[ -e "$APP/Zentrovia.ini.lock" ] && echo yes >"$WORK/stale.left"
"$bin" >"$WORK/third.out" 2>&1 &
third=$!
close_review_prompt "$third"
[ -n "$(find_window "$third" '^KP-Zentrovia –')" ] && echo yes >"$WORK/third.window"
end_program "$third"
EOF

(cd "$work" &&
  WORK=$work APP=$app XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
    with_xvfb bash "$work/session.sh" "$bin")

first=$(cat "$work/first.pid" 2>/dev/null)
check "the first start shows its window" [ -f "$work/first.window" ]
check "the second start shows a message box" [ -f "$work/second.box" ]
check "the second start ends with a non-zero code after the box" \
  bash -c "code=\$(cat '$work/second.code' 2>/dev/null); [ -n \"\$code\" ] && [ \"\$code\" != running ] && [ \"\$code\" -ne 0 ]"
check "stderr names the INI file and the holder's process" \
  grep -q "KP-Zentrovia läuft bereits mit der Einstellungsdatei $app/Zentrovia.ini (.*Prozess $first auf " "$work/second.err"
check "the first program went on running" [ -f "$work/first.alive" ]
check "the killed program left its lock behind" [ -f "$work/stale.left" ]
check "a start after that takes the stale lock over" [ -f "$work/third.window" ]
check "the window carries the logo mark as icon" \
  grep -q '_NET_WM_ICON(CARDINAL) = .*Icon (16 x 16)' "$work/first.props"
check "the window class is the desktop entry's StartupWMClass" \
  grep -q 'WM_CLASS(STRING) = "kp-zentrovia"' "$work/first.props"
check "the target list is whole" grep -q '^Adresse=127.0.0.1' "$app/Zentrovia.ini"

if [ $failures -gt 0 ]; then
  for f in first.out second.out second.err third.out first.props second.code; do
    echo "--- $f"
    cat "$work/$f" 2>/dev/null
  done
fi
[ $failures -eq 0 ]

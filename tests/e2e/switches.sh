#!/usr/bin/env bash
# The switches of the real program: "--demo" starts the demo like "-demo";
# a mistyped switch ends the program with exit code 2 and one German line on
# stderr naming the known switches, before it opens a window or touches a
# file.
# Usage: switches.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool
mkdir -p "$work/config"
# As in a desktop session; without it Qt prints a warning of its own.
mkdir -m 700 "$work/runtime"

cat >"$work/session.sh" <<'INNER'
bin=$1
# Bounded: a program that took the switch for nothing would run on.
timeout -s KILL 20 "$bin" --dmeo >"$WORK/unknown.out" 2>"$WORK/unknown.err"
echo $? >"$WORK/unknown.rc"
"$bin" --demo >"$WORK/demo.out" 2>&1 &
pid=$!
source "$E2E_COMMON"
window_title '*AUSFALL*' >"$WORK/demo.title"
end_program "$pid"
wait "$pid" 2>/dev/null
INNER

WORK=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
  XDG_RUNTIME_DIR=$work/runtime with_xvfb \
  bash "$work/session.sh" "$bin"

check "an unknown switch ends with exit code 2" grep -qx 2 "$work/unknown.rc"
check "one line on stderr names it and the known switches" \
  [ "$(cat "$work/unknown.err")" = 'kp-zentrovia: unbekannter Schalter "--dmeo" – bekannt sind --demo, --hell, --protokoll, --einstellungen, --help und --version.' ]
check "nothing on stdout" [ ! -s "$work/unknown.out" ]
check "no file or folder was made" [ -z "$(find "$work/config" -mindepth 1)" ]
check "--demo starts the demo (its outage in the title)" \
  grep -qx '1× AUSFALL – KP-Zentrovia' "$work/demo.title"
if [ $failures -gt 0 ]; then
  echo "--- stderr: $(cat "$work/unknown.err" 2>/dev/null)"
  echo "--- title: $(cat "$work/demo.title" 2>/dev/null)"
  cat "$work/demo.out" 2>/dev/null
fi
[ $failures -eq 0 ]

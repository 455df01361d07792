#!/usr/bin/env bash
# A SIGTERM, SIGINT or SIGHUP (a logout, "kill", Ctrl+C in the terminal) ends
# the real program like a close of its window: the running monitoring is
# stopped with its stop event in the outage log, and the INI file is saved.
# Usage: signal_close.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1" Xvfb xdotool

# One loopback target on a TCP port nobody listens on (refused at once);
# monitoring starts by itself.
start_program() {
  local config=$1
  mkdir -p "$config/KP-Zentrovia"
  printf '%s\r\n' '[Ueberwachung]' 'Autostart=1' 'IntervallSek=1' \
    '[Ziele]' 'Anzahl=1' \
    '[Ziel.1]' 'Adresse=127.0.0.1' 'Bezeichnung=Schleife' 'TcpPort=9' \
    '[Hersteller]' 'Notiz=bleibt' >"$config/KP-Zentrovia/Zentrovia.ini"
  XDG_CONFIG_HOME=$config XDG_STATE_HOME=$config/state \
    "$e2e_support/with-xvfb.sh" "$bin" >"$config/out.txt" 2>&1 &
  launcher=$!
}

# The program's own pid: with-xvfb.sh starts it as its child.
program_pid() {
  local pid
  for _ in $(seq 1 100); do
    pid=$(pgrep -P "$launcher" -x kp-zentrovia | head -1)
    if [ -n "$pid" ]; then
      echo "$pid"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

for signal in TERM INT HUP; do
  config=$work/$signal
  start_program "$config"
  if ! pid=$(program_pid); then
    echo "FAIL - SIG$signal: the program did not start"
    cat "$config/out.txt"
    kill "$launcher" 2>/dev/null
    failures=$((failures + 1))
    continue
  fi
  ini=$config/KP-Zentrovia/Zentrovia.ini
  log=$config/state/KP-Zentrovia/Protokoll/Ausfallprotokoll.csv
  # Wait until monitoring has started (its start event is in the log).
  for _ in $(seq 1 100); do
    grep -q 'Überwachung gestartet' "$log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1.5
  kill -s "$signal" "$pid"
  ended=no
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      ended=yes
      break
    fi
    sleep 0.1
  done
  wait "$launcher" 2>/dev/null
  if [ $ended = no ]; then
    kill -s KILL "$pid" 2>/dev/null
  fi

  check "SIG$signal: the program ended within 15 s" [ $ended = yes ]
  check "SIG$signal: the stop event is in the outage log" \
    grep -q 'Programm beendet' "$log"
  check "SIG$signal: the INI file was saved (skin and table layout written)" \
    grep -q '^ZieleBreiten=' "$ini"
  check "SIG$signal: the target survived" grep -q '^Adresse=127.0.0.1' "$ini"
  check "SIG$signal: unknown sections survived" grep -q '^Notiz=bleibt' "$ini"
  if [ $failures -gt 0 ]; then
    echo "--- program output"
    cat "$config/out.txt"
    echo "--- outage log"
    cat "$log" 2>/dev/null
    echo "--- INI file"
    cat "$ini"
  fi
done

[ $failures -eq 0 ]

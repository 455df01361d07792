#!/usr/bin/env bash
# End to end: the real program under a real X server with its own
# configuration folder monitors three loopback targets (ICMP, an open and a
# closed TCP port); the user closes the review prompt and then the window
# with Alt+F4, or the session ends it with SIGTERM. Both times the outage log,
# the raw data and the saved INI are checked.
set -euo pipefail
BIN=${1:?usage: close_during_run.sh path/to/kp-zentrovia}
for tool in Xvfb xdotool nc; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

WORK=$(mktemp -d)
LISTENER=
cleanup() {
  [ -n "$LISTENER" ] && kill "$LISTENER" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {  # a loopback port nothing listens on
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  return 1
}
OPEN_PORT=$(free_port)
CLOSED_PORT=$(free_port)
while [ "$CLOSED_PORT" = "$OPEN_PORT" ]; do CLOSED_PORT=$(free_port); done
nc -lk 127.0.0.1 "$OPEN_PORT" >/dev/null 2>&1 &
LISTENER=$!

run_and_check() {
  HOW=$1
  export XDG_CONFIG_HOME=$WORK/$HOW/config
  export XDG_STATE_HOME=$WORK/$HOW/state
  APP=$XDG_CONFIG_HOME/KP-Zentrovia
  LOGS=$WORK/$HOW/logs
  mkdir -p "$APP"
  printf '%s\r\n' \
    '[Ueberwachung]' 'IntervallSek=1' 'TimeoutMs=500' 'Autostart=1' \
    '[Benachrichtigung]' 'Signalton=0' 'FensterNachVorne=0' \
    '[Protokoll]' 'Rohdaten=1' "Ordner=$LOGS" \
    '[Darstellung]' 'Skin=Hell' \
    '[Ziele]' 'Anzahl=3' \
    '[Ziel.1]' 'Adresse=127.0.0.1' 'Bezeichnung=Loopback' \
    '[Ziel.2]' 'Adresse=127.0.0.1' 'Bezeichnung=Offener Port' "TcpPort=$OPEN_PORT" \
    '[Ziel.3]' 'Adresse=127.0.0.1' 'Bezeichnung=Geschlossener Port' "TcpPort=$CLOSED_PORT" \
    '[Hersteller]' 'Web=example.com' >"$APP/Zentrovia.ini"

  export BIN HOW
  timeout 120 "$(dirname "$0")/../support/with-xvfb.sh" bash -c '
    set -u
    "$BIN" >"$XDG_CONFIG_HOME/stdout.log" 2>&1 &
    pid=$!
    # The review prompt opens half a second after the start: the user closes it.
    prompt=$(xdotool search --all --sync --onlyvisible --pid $pid --name "ist kostenlos" | head -n1)
    xdotool windowfocus --sync "$prompt" key Escape
    sleep 7
    if [ "$HOW" = alt-f4 ]; then
      main=$(xdotool search --all --onlyvisible --pid $pid --name "KP-Zentrovia" | head -n1)
      xdotool windowfocus --sync "$main" key alt+F4
    else
      kill -TERM $pid
    fi
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "window did not close"; kill -9 $pid; exit 1; fi
    wait $pid
  '

  LOG=$LOGS/Ausfallprotokoll.csv
  [ -f "$LOG" ] || fail "no outage log"
  head -c 3 "$LOG" | od -An -tx1 | grep -q 'ef bb bf' || fail "outage log without byte-order mark"
  grep -q $'Zeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);Details\r$' "$LOG" || fail "outage log header"
  grep -q '"Überwachung gestartet";"";;"3 aktive Ziele  ·  Intervall 1 s' "$LOG" || fail "start event"
  grep -q "\"Geschlossener Port\";\"127.0.0.1:$CLOSED_PORT\";\"Ausfall\";\"\";;\"Port $CLOSED_PORT geschlossen – 3 Prüfungen ohne Antwort\"" "$LOG" ||
    fail "outage of the closed port"
  grep -q '"Überwachung beendet";"";;"Programm beendet, Laufzeit ' "$LOG" || fail "stop event"
  grep -q "zu diesem Zeitpunkt im Ausfall: Geschlossener Port" "$LOG" || fail "stop event lists the outage"
  if grep -q '"Offener Port";[^;]*;"Ausfall"' "$LOG"; then fail "open port reported as outage"; fi
  if grep -q '"Loopback";[^;]*;"Ausfall"' "$LOG"; then fail "loopback ICMP reported as outage"; fi

  RAW=$(ls "$LOGS"/Rohdaten/Rohdaten_*.csv | head -n1)
  [ -f "$RAW" ] || fail "no raw-data file"
  grep -q $'Zeit;Ziel;Adresse;IP-Adresse;Ergebnis;Antwortzeit (ms);Details\r$' "$RAW" || fail "raw-data header"
  grep -q '"Loopback";"127.0.0.1";127.0.0.1;OK;[0-9]*,[0-9];""' "$RAW" || fail "raw ICMP line"
  grep -q "\"Offener Port\";\"127.0.0.1:$OPEN_PORT\";127.0.0.1;OK;" "$RAW" || fail "raw open-port line"
  grep -q "\"Geschlossener Port\";\"127.0.0.1:$CLOSED_PORT\";127.0.0.1;keine Antwort;;\"Port $CLOSED_PORT geschlossen\"" "$RAW" ||
    fail "raw closed-port line"

  INI=$APP/Zentrovia.ini
  grep -q $'^Anzahl=3\r$' "$INI" || fail "saved target count"
  grep -q "^TcpPort=$CLOSED_PORT" "$INI" || fail "saved TCP port"
  grep -q '^Web=example.com' "$INI" || fail "foreign section kept"
  grep -q '^ZieleBreiten=' "$INI" || fail "table layout saved"
  echo "closed by $HOW: ok"
}

fail() { echo "FAIL ($HOW): $*"; exit 1; }
run_and_check alt-f4
run_and_check sigterm

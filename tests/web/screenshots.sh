#!/usr/bin/env bash
# Screenshots of the web view for the documentation: the status page and a
# target page with an outage in its chart, light and dark, from a real
# agent that runs for about two minutes on loopback targets.
# Usage: screenshots.sh AGENT_PROGRAM OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/e2e-common.sh"
source "$here/web-common.sh"
web_begin "$1" chromium python3 curl
mkdir -p "$2"
out=$(realpath "$2")

# A TCP port that answers, is gone for 25 s in the middle, and answers
# again: an outage and its end in the chart.
flaky=$(closed_port)
python3 - "$flaky" <<'PY' &
import socket, sys, threading, time
port = int(sys.argv[1])
def serve(seconds):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port)); s.listen(64); s.settimeout(0.2)
    end = time.time() + seconds
    while time.time() < end:
        try: s.accept()[0].close()
        except OSError: pass
    s.close()
serve(55); time.sleep(25); serve(3600)
PY
web_pids+=("$!")
closed=$(closed_port)
web_ini "$work/cfg/Zentrovia.ini" \
  'Adresse=127.0.0.1\r\nBezeichnung=Router Büro' \
  "Adresse=127.0.0.1\r\nTcpPort=$flaky\r\nBezeichnung=Webserver Halle 2" \
  'Adresse=127.0.0.2\r\nBezeichnung=NAS Keller' \
  "Adresse=127.0.0.3\r\nTcpPort=$closed\r\nBezeichnung=Drucker Empfang" \
  'Adresse=127.0.0.4\r\nBezeichnung=Kamera Hof' \
  'Adresse=127.0.0.5\r\nBezeichnung=Zeiterfassung\r\nAktiv=0' \
  'Adresse=127.0.0.6\r\nBezeichnung=<script>alert(1)</script>'
# German figures (decimal comma) as on a German system.
LANG=de_DE.UTF-8 start_agent "$work/cfg/Zentrovia.ini"
sleep "${RUN_SECONDS:-110}"
id=$(curl -s "$base/api/v1/targets" | python3 -c '
import json, sys
print(next(t["id"] for t in json.load(sys.stdin)["targets"] if t["name"] == "Webserver Halle 2"))')
shot() {  # file size url [options]
  local file=$1 size=$2 url=$3
  shift 3
  timeout 60 chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$work/chromium" --window-size="$size" "$@" \
    --screenshot="$out/$file" "$url" 2>>"$work/chromium.log"
}
shot web-status.png 1280,420 "$base/"
shot web-status-dark.png 1280,420 "$base/" --force-dark-mode
shot web-target.png 1100,1060 "$base/ziel/$id?zeitraum=0"
shot web-target-dark.png 1100,1060 "$base/ziel/$id?zeitraum=0" --force-dark-mode
stop_agent
ls -l "$out"/web-*.png

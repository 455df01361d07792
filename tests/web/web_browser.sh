#!/usr/bin/env bash
# The web view of the real agent in a real browser (headless Chromium) and
# over HTTP (curl): the table against the JSON, hostile names as text, the
# page without and with script, the documents' shape, methods, sizes and
# headers. Screenshots go to SCREENSHOT_DIR when it is set.
# Usage: web_browser.sh AGENT_PROGRAM; exit 77 = skipped.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/e2e-common.sh"
source "$here/web-common.sh"
web_begin "$1" chromium curl python3

closed=$(closed_port)
web_ini "$work/cfg/Zentrovia.ini" \
  'Adresse=127.0.0.1\r\nBezeichnung=Schleife' \
  "Adresse=127.0.0.1\r\nTcpPort=$closed\r\nBezeichnung=<script>alert(1)</script>" \
  'Adresse=127.0.0.2\r\nBezeichnung="><img src=x onerror=alert(1)>' \
  'Adresse=127.0.0.3\r\nBezeichnung=Pause\r\nAktiv=0'
start_agent "$work/cfg/Zentrovia.ini"

# Until every active target has had a few checks and the refused one is in
# its outage: the states stay as they are from then on.
settled() {
  curl -sf "$base/api/v1/targets" | python3 -c '
import json, sys
d = json.load(sys.stdin)
active = [t for t in d["targets"] if t["active"]]
sys.exit(0 if all(t["sent"] >= 3 for t in active) and d["summary"]["down"] >= 1 else 1)'
}
for _ in $(seq 1 60); do settled && break; sleep 0.5; done
check "the targets have settled" settled

browse() {  # what URL... : chromium's options, then the URL
  timeout 60 chromium --headless=new --no-sandbox --disable-gpu \
    --user-data-dir="$work/chromium" --no-first-run "$@" 2>>"$work/chromium.log"
}
curl -sf "$base/api/v1/targets?texts=1" >"$work/targets.json"
browse --dump-dom "$base/" >"$work/page.html"
# Headless Chromium cannot dump a page with script switched off; a proxy
# that withholds the page's only script shows it as such a reader sees it.
python3 "$here/script_blocker.py" "$base" "$work/blocker.port" &
web_pids+=("$!")
for _ in $(seq 1 50); do [ -s "$work/blocker.port" ] && break; sleep 0.1; done
browse --virtual-time-budget=9000 --dump-dom \
  "http://127.0.0.1:$(cat "$work/blocker.port")/" >"$work/noscript.html"
browse --virtual-time-budget=9000 --dump-dom "$base/" >"$work/refreshed.html"
curl -sf "$base/api/v1/targets?texts=1" >"$work/targets-after.json"
browse --dump-dom "$base/ziel/2" >"$work/target.html"

check "the table shows the JSON's targets, texts and order" \
  python3 "$here/web_checks.py" table "$work/page.html" "$work/targets.json"
check "the hostile names are text, not markup" \
  python3 "$here/web_checks.py" hostile "$work/page.html" "$work/target.html"
check "without script the page shows the whole table" \
  python3 "$here/web_checks.py" noscript "$work/noscript.html" "$work/targets.json"
check "with script the page refreshes itself from the JSON" \
  python3 "$here/web_checks.py" refreshed "$work/refreshed.html" "$work/targets-after.json"
check "the target page has its chart and events" \
  python3 "$here/web_checks.py" target "$work/target.html"
check "the JSON documents have their shape" \
  python3 "$here/web_checks.py" json "$base"
check "methods, sizes, headers and errors over HTTP" \
  python3 "$here/web_checks.py" http "$base"

if [ -n "${SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$SCREENSHOT_DIR"
  browse --window-size=1200,520 --hide-scrollbars \
    --screenshot="$SCREENSHOT_DIR/web-status-test.png" "$base/"
fi

stop_agent
check "the agent ended normally" true
[ "$failures" -eq 0 ] || { tail -20 "$work/agent.err"; tail -5 "$work/chromium.log"; }
exit $((failures > 0))

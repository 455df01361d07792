#!/usr/bin/env bash
# Every query of the Grafana dashboard (panels, annotations, variables)
# answers against a real Prometheus that scrapes a real agent: Grafana is
# not in Debian, so its JSON is read here and each query asked directly.
# Usage: grafana_dashboard.sh SOURCE_DIR AGENT_PROGRAM; exit 77 = skipped.
set -euo pipefail
source_dir=$(realpath "$1")
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/../support/e2e-common.sh"
source "$here/web-common.sh"
web_begin "$2" prometheus python3 curl

# One target answers (Prometheus's own port), one is refused (an outage).
prom_port=$(closed_port)
web_ini "$work/cfg/Zentrovia.ini" 'Adresse=127.0.0.1\r\nTcpPort=1\r\nBezeichnung=Zu' \
  "Adresse=127.0.0.1\r\nTcpPort=$prom_port\r\nBezeichnung=Offen"
start_agent "$work/cfg/Zentrovia.ini"
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: kp-zentrovia
    scrape_timeout: 1s
    static_configs:
      - targets: ['127.0.0.1:$port']
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
  --web.listen-address="127.0.0.1:$prom_port" --log.level=warn >"$work/prometheus.log" 2>&1 &
web_pids+=("$!")

check "every dashboard query answers with data" \
  python3 "$here/grafana_queries.py" "$source_dir/agent/grafana/kp-zentrovia-dashboard.json" \
  "http://127.0.0.1:$prom_port" 90
[ "$failures" -eq 0 ] || { tail -5 "$work/prometheus.log"; cat "$work/agent.err"; }
stop_agent
exit $((failures > 0))

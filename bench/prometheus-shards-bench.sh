#!/usr/bin/env bash
# Prometheus's own memory for four agents (--shard K/4) on one list of 8000
# loopback targets, the compact series set beside the full one, in the
# same run: per set the four agents and a Prometheus scraping them every
# 2 s for SECONDS_PER_RUN seconds, then Prometheus's resident memory and
# its head series.
#
#   sudo bench/prometheus-shards-bench.sh   # SECONDS_PER_RUN=60 by default
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-60}

if [ "$(id -u)" -ne 0 ]; then
  echo "prometheus-shards-bench.sh needs root (network namespace)" >&2
  exit 1
fi
command -v prometheus >/dev/null || { echo "prometheus is missing (Debian package prometheus)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 1; }

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target kp-zentrovia-agent >/dev/null
AGENT=$(realpath "$BUILD_DIR/agent/kp-zentrovia-agent")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export AGENT WORK SECONDS_PER_RUN

unshare --net bash -euo pipefail <<'INNS'
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
run_set() {  # voll|kompakt
  local set=$1 dir=$WORK/$1 k pids=()
  for k in 1 2 3 4; do
    mkdir -p "$dir/$k/KP-Zentrovia"
    {
      printf '%s\r\n' '[Ueberwachung]' 'IntervallSek=1' 'TimeoutMs=1000' \
        '[Protokoll]' "Ordner=$dir/logs$k" '[Agent]' "Reihen=$set" '[Ziele]' 'Anzahl=8000'
      awk 'BEGIN { for (i = 0; i < 8000; i++)
        printf "[Ziel.%d]\r\nAdresse=127.1.%d.%d\r\n", i + 1, int(i / 250), i % 250 + 1 }'
    } >"$dir/$k/KP-Zentrovia/Zentrovia.ini"
    XDG_CONFIG_HOME=$dir/$k XDG_STATE_HOME=$dir/state$k "$AGENT" \
      --listen "127.0.0.1:1948$k" --shard "$k/4" 2>"$dir/agent$k.err" &
    pids+=($!)
  done
  cat >"$dir/prometheus.yml" <<YML
global: {scrape_interval: 2s, scrape_timeout: 2s}
scrape_configs:
  - job_name: zentrovia
    static_configs:
      - targets: ['127.0.0.1:19481', '127.0.0.1:19482', '127.0.0.1:19483', '127.0.0.1:19484']
YML
  prometheus --config.file="$dir/prometheus.yml" --storage.tsdb.path="$dir/tsdb" \
    --web.listen-address=127.0.0.1:19490 --log.level=warn 2>"$dir/prometheus.log" &
  local prom=$!
  sleep "$SECONDS_PER_RUN"
  local series rss
  series=$(curl -s http://127.0.0.1:19490/api/v1/status/tsdb |
    grep -o '"numSeries":[0-9]*' | head -1 | cut -d: -f2)
  rss=$(awk '/VmRSS/ {print $2 / 1024}' "/proc/$prom/status")
  echo "$set $series $rss" >>"$WORK/result"
  kill -TERM "$prom" "${pids[@]}"
  wait "$prom" "${pids[@]}" || true
}
run_set kompakt
run_set voll
INNS

read -r _ cs cr < <(grep '^kompakt' "$WORK/result")
read -r _ fs fr < <(grep '^voll' "$WORK/result")
echo
echo "Prometheus scraping four agents --shard K/4 of 8000 targets every 2 s, after $SECONDS_PER_RUN s"
printf '%-24s %14s %14s %8s\n' "" "kompakt" "voll" "ratio"
printf '%-24s %14.0f %14.0f %8.2f\n' "head series" "$cs" "$fs" "$(awk "BEGIN {print $cs / $fs}")"
printf '%-24s %14.1f %14.1f %8.2f\n' "resident memory (MB)" "$cr" "$fr" "$(awk "BEGIN {print $cr / $fr}")"

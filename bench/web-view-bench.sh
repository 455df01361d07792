#!/usr/bin/env bash
# The agent's web view at 2000 targets: CPU time and size of the status
# page and of the JSON (Google Benchmark, beside their goals), and the
# longest gap between two checks of one target while the status page is
# loaded ten times a second from the running agent.
#
#   sudo bench/web-view-bench.sh          # 30 s of loading (SECONDS_LOADED=n)
#
# The agent runs in a network namespace of its own (nothing but loopback,
# ping sockets allowed): 2000 targets 127.0.0.1 … 127.0.7.250 by ICMP at
# 1 s with raw data on, from which the gaps are read.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_LOADED=${SECONDS_LOADED:-30}

if [ "$(id -u)" -ne 0 ]; then
  echo "web-view-bench.sh needs root (network namespace)" >&2
  exit 1
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target zentrovia_agent_bench kp-zentrovia-agent >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/zentrovia_agent_bench")
AGENT=$(realpath "$BUILD_DIR/agent/kp-zentrovia-agent")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source bench/loopback-ini.sh
write_loopback_ini "$WORK/cfg/KP-Zentrovia/Zentrovia.ini" 2000 "$WORK/logs"

"$BENCH" --benchmark_filter='BM_StatusPage|BM_TargetsJson|BM_TargetPage' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$WORK/web.json" 2>/dev/null
figure() {  # benchmark field
  python3 -c 'import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"] == sys.argv[2] + "_median":
        print(b[sys.argv[3]])' "$WORK/web.json" "$1" "$2"
}
echo "2000 targets, median of 5 repetitions"
printf '%-40s %9s %9s %7s %11s\n' "" "CPU ms" "goal ms" "ratio" "bytes"
row() {  # name benchmark goal
  local cpu bytes
  cpu=$(figure "$2" cpu_time)
  bytes=$(figure "$2" bytes)
  printf '%-40s %9.2f %9s %7.2f %11.0f\n' "$1" "$cpu" "$3" "$(awk "BEGIN {print $cpu / $3}")" "$bytes"
}
row "status page" BM_StatusPage2000 20
row "JSON of every target" BM_TargetsJson2000 10
row "JSON with the page's texts (its script)" BM_TargetsJsonWithTexts2000 20
row "target page, 3600 samples, 24 h chart" BM_TargetPage3600Samples 20
echo "status page size goal: 1000000 bytes"

export AGENT WORK SECONDS_LOADED
unshare --net bash -euo pipefail <<'INNS'
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
XDG_CONFIG_HOME=$WORK/cfg "$AGENT" --listen 127.0.0.1:19470 2>"$WORK/agent.err" &
pid=$!
sleep 4
start=$(date +%s.%N)
# One load started every 100 ms, whatever the one before takes.
loaders=()
for _ in $(seq 1 $((SECONDS_LOADED * 10))); do
  curl -s -m 5 -o /dev/null -w '%{http_code}\n' http://127.0.0.1:19470/ >>"$WORK/loads" &
  loaders+=("$!")
  sleep 0.1
done
wait "${loaders[@]}" || true
elapsed=$(awk "BEGIN {print $(date +%s.%N) - $start}")
loads=$(grep -c '^200$' "$WORK/loads" || true)
kill -TERM "$pid"
wait "$pid" || true
echo
printf 'status page loaded %d times in %.1f s (%.1f a second)\n' "$loads" "$elapsed" \
  "$(awk "BEGIN {print $loads / $elapsed}")"
cat "$WORK"/logs/Rohdaten/Rohdaten_*.csv | grep -v 'Zeit;Ziel;Adresse' >"$WORK/raw.txt"
# The first seconds of the run are left out: the first cycle starts at once.
awk -F';' -v skip=2000 'NR > skip {
    split($1, a, /[". :]/); t = a[5] * 3600 + a[6] * 60 + a[7] + a[8] / 1000
    if (($3 in last) && t - last[$3] > gap) gap = t - last[$3]
    last[$3] = t
  } END { printf "longest gap between two checks of one target: %.3f s (goal 1.05, ratio %.3f)\n", gap, gap / 1.05 }' "$WORK/raw.txt"
echo "raw-data lines: $(wc -l <"$WORK/raw.txt")"
INNS

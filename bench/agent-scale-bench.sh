#!/usr/bin/env bash
# One agent with 50 000 loopback ICMP targets at 1 s, beside fping in the
# same run: 25 fping processes of 2000 targets each cover the same 50 000
# (fping keeps about 6 500 probes a second per process, so a site that
# size runs many). The agent in a network namespace of its own with ping
# sockets, each fping process in one of its own (fping as root over its
# raw socket, which would otherwise see every reply of the agent and of
# the other 24: fping's best case).
#
#   sudo bench/agent-scale-bench.sh      # SECONDS_PER_RUN=20 by default
#
# Printed, each beside its goal: CPU per probe (agent against fping), the
# longest gap between two checks of one target (from the raw data of a
# second run), resident memory, and the CPU and gzip size of a compact
# scrape of 50 000 targets (zentrovia_agent_bench), a full one of 2000.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-20}
TARGETS=50000
PER_FPING=2000

if [ "$(id -u)" -ne 0 ]; then
  echo "agent-scale-bench.sh needs root (network namespaces)" >&2
  exit 1
fi
missing=()
for tool in fping curl; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target zentrovia_agent_bench kp-zentrovia-agent >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/zentrovia_agent_bench")
AGENT=$(realpath "$BUILD_DIR/agent/kp-zentrovia-agent")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

address() {  # index → 127.1.B.C, 250 per /24
  awk -v n="$1" -v from="${2:-0}" 'BEGIN { for (i = from; i < n; i++)
    printf "127.%d.%d.%d\n", 1 + int(i / 62500), int(i / 250) % 250, i % 250 + 1 }'
}
write_ini() {  # file raw-data(0/1)
  mkdir -p "$(dirname "$1")"
  {
    printf '%s\r\n' '[Ueberwachung]' 'IntervallSek=1' 'TimeoutMs=1000' \
      '[Protokoll]' "Rohdaten=$2" "Ordner=$WORK/logs" \
      '[Agent]' 'Reihen=kompakt' '[Ziele]' "Anzahl=$TARGETS"
    address "$TARGETS" | awk '{ printf "[Ziel.%d]\r\nAdresse=%s\r\n", NR, $1 }'
  } >"$1"
}
write_ini "$WORK/cfg/KP-Zentrovia/Zentrovia.ini" 0
write_ini "$WORK/raw/KP-Zentrovia/Zentrovia.ini" 1
mkdir -p "$WORK/fping"
for ((k = 0; k < TARGETS / PER_FPING; k++)); do
  address $(((k + 1) * PER_FPING)) $((k * PER_FPING)) >"$WORK/fping/$k"
done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
calc() { awk "BEGIN { print $1 }"; }
export AGENT WORK SECONDS_PER_RUN TARGETS
export -f ticks calc

echo "Measuring: $TARGETS targets at 1 s, $SECONDS_PER_RUN s per run …"
# The agent: CPU over whole seconds after the start-up, scraped (gzip,
# compact) every 15 s as Prometheus would.
unshare --net bash -euo pipefail <<'INNS' &
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
XDG_CONFIG_HOME=$WORK/cfg XDG_STATE_HOME=$WORK/state "$AGENT" --listen 127.0.0.1:19471 2>"$WORK/agent.err" &
pid=$!
sleep 8
metrics() { curl -s -H 'Accept-Encoding: gzip' http://127.0.0.1:19471/metrics | gzip -dc; }
sent() { metrics | awk '$1 ~ /^zentrovia_probes_sent_total/ {s += $2} END {print s}'; }
s0=$(sent); t0=$(ticks "$pid")
sleep "$SECONDS_PER_RUN"
s1=$(sent); t1=$(ticks "$pid")
metrics >"$WORK/agent.metrics"
echo "$(( (t1 - t0) )) $(( s1 - s0 ))" >"$WORK/agent.cpu"
awk '$1 == "process_resident_memory_bytes" {print $2}' "$WORK/agent.metrics" >"$WORK/agent.rss"
grep -o 'VmHWM:.*' "/proc/$pid/status" | awk '{print $2 * 1024}' >"$WORK/agent.hwm"
kill -TERM "$pid"; wait "$pid" || true
INNS
agent_job=$!
# fping beside it: 25 processes, the same number of cycles.
cycles=$((SECONDS_PER_RUN + 8))
for f in "$WORK"/fping/*; do
  F=$f CYCLES=$cycles unshare --net bash -euo pipefail <<'INNS' &
ip link set lo up
/usr/bin/time -f "%U %S %M" -o "$F.time" \
  fping -c "$CYCLES" -p 1000 -i 0 -t 1000 -q -f "$F" >/dev/null 2>"$F.out" || true
INNS
done
wait

# The longest gap: a second agent run with raw data on (its own cost is not
# part of the CPU figure above).
unshare --net bash -euo pipefail <<'INNS'
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
XDG_CONFIG_HOME=$WORK/raw XDG_STATE_HOME=$WORK/state2 "$AGENT" --listen 127.0.0.1:19472 2>"$WORK/raw.err" &
pid=$!
sleep $((SECONDS_PER_RUN / 2 + 8))
kill -TERM "$pid"; wait "$pid" || true
INNS
# Time;Target;Address;…: per address the largest step between two
# checks, leaving out the first 8 s (start-up).
gap=$(cat "$WORK"/logs/Rohdaten/*.csv | awk -F';' 'NR > 1 && $1 ~ /:/ {
    split($1, dt, " "); split(dt[2], hms, /[:.,]/)
    t = hms[1] * 3600 + hms[2] * 60 + hms[3] + hms[4] / 1000
    if (first == "") first = t
    if (t - first < 8) { last[$3] = t; next }
    if ($3 in last && t - last[$3] > max) max = t - last[$3]
    last[$3] = t
  } END { printf "%.3f", max }')
checked=$(cat "$WORK"/logs/Rohdaten/*.csv | awk -F';' 'NR > 1 {seen[$3] = 1} END {print length(seen)}')

read -r agent_ticks agent_probes <"$WORK/agent.cpu"
hz=$(getconf CLK_TCK)
agent_us=$(calc "$agent_ticks / $hz * 1e6 / $agent_probes")
fping_cpu=$(cat "$WORK"/fping/*.time | awk '{u += $1; s += $2} END {print u + s}')
fping_probes=$(cat "$WORK"/fping/*.out | awk -F'[/ ,=]+' '/xmt/ { for (i = 1; i < NF; i++) if ($i == "xmt") { s += $(i + 3) } } END {print s}')
fping_us=$(calc "$fping_cpu * 1e6 / $fping_probes")
rss=$(calc "$(cat "$WORK/agent.rss") / 1048576")
hwm=$(calc "$(cat "$WORK/agent.hwm") / 1048576")

# Five runs of each, their median: one run on a shared machine may be a
# third slower than the next.
"$BENCH" --benchmark_filter='Scrape2000FullGzip|Scrape50000Compact' --benchmark_format=json \
  --benchmark_min_time=2 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  >"$WORK/scrape.json" 2>/dev/null
field() {  # benchmark counter: the counter within that benchmark's median
  awk -v n="$1" -v k="\"$2\"" '/"name":/ { inside = index($0, "\"" n "/") && index($0, "_median\"") }
    inside && index($0, k) { sub(/.*: */, ""); sub(/,$/, ""); print; exit }' "$WORK/scrape.json"
}

echo
echo "$TARGETS loopback ICMP targets at 1 s, compact series, one agent; $((TARGETS / PER_FPING)) fping processes of $PER_FPING each beside it"
printf '%-56s %12s %12s %8s\n' "figure" "measured" "reference" "ratio"
row() { printf '%-56s %12.2f %12.2f %8.2f\n' "$1" "$2" "$3" "$(calc "$4")"; }
row "CPU per probe, agent (us)" "$agent_us" "$(calc "0.6 * $fping_us")" "$agent_us / $fping_us / 0.6"
printf '%-56s %12s\n' "  fping, $((TARGETS / PER_FPING)) processes (us per probe)" "$fping_us"
printf '%-56s %12s\n' "  probes: agent / fping" "$agent_probes / $fping_probes"
row "longest gap between two checks of a target (s)" "$gap" "1.05" "$gap / 1.05"
printf '%-56s %12s\n' "  targets seen in the raw data" "$checked"
row "resident memory at the end (MB)" "$rss" "600" "$rss / 600"
row "  peak resident memory (MB)" "$hwm" "600" "$hwm / 600"
echo "scrapes: the median of five runs"
row "compact scrape, 50000 targets, text + gzip (ms CPU)" "$(field BM_Scrape50000CompactTextGzip cpu_time)" "200" "$(field BM_Scrape50000CompactTextGzip cpu_time) / 200"
row "  its gzip body (MB)" "$(calc "$(field BM_Scrape50000CompactTextGzip gzip_bytes_per_scrape) / 1e6")" "5" "$(field BM_Scrape50000CompactTextGzip gzip_bytes_per_scrape) / 5e6"
row "compact scrape, 50000 targets, protobuf + gzip (ms CPU)" "$(field BM_Scrape50000CompactProtobufGzip cpu_time)" "200" "$(field BM_Scrape50000CompactProtobufGzip cpu_time) / 200"
row "  its gzip body (MB)" "$(calc "$(field BM_Scrape50000CompactProtobufGzip gzip_bytes_per_scrape) / 1e6")" "5" "$(field BM_Scrape50000CompactProtobufGzip gzip_bytes_per_scrape) / 5e6"
row "full scrape, 2000 targets, text + gzip (ms CPU)" "$(field BM_Scrape2000FullGzip cpu_time)" "10" "$(field BM_Scrape2000FullGzip cpu_time) / 10"
row "  its gzip body (MB)" "$(calc "$(field BM_Scrape2000FullGzip gzip_bytes_per_scrape) / 1e6")" "1" "$(field BM_Scrape2000FullGzip gzip_bytes_per_scrape) / 1e6"

#!/usr/bin/env bash
# The agent at full load beside the engine alone, and the cost of a scrape.
#
#   sudo bench/agent-bench.sh            # 20 s per run (SECONDS_PER_RUN=n)
#
# Inside a network namespace of its own (nothing but loopback, ping sockets
# allowed): 2000 targets 127.0.1.1 … 127.0.8.250 by ICMP, interval 1 s,
# time-out 1 s. First the engine alone (the base), then the agent process
# on the same 2000 targets, unscraped and scraped every second (plain and
# gzip); CPU over whole seconds after a warm-up, and what a scrape costs
# the whole process beyond the unscraped run. Then the CPU time and size
# of one scrape of 2000 targets in each format.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-20}

if [ "$(id -u)" -ne 0 ]; then
  echo "agent-bench.sh needs root (network namespace)" >&2
  exit 1
fi
if ! command -v curl >/dev/null; then
  echo "Installing: curl"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends curl
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target zentrovia_agent_bench kp-zentrovia-agent >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/zentrovia_agent_bench")
AGENT=$(realpath "$BUILD_DIR/agent/kp-zentrovia-agent")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source bench/loopback-ini.sh
write_loopback_ini "$WORK/cfg/KP-Zentrovia/Zentrovia.ini" 2000 "$WORK/logs"
# Raw data off, as the agent runs by default; its file writing is measured
# by the soak script.
sed -i 's/^Rohdaten=1/Rohdaten=0/' "$WORK/cfg/KP-Zentrovia/Zentrovia.ini"
# The 2000 addresses start at 127.0.1.1, as the engine benchmark's do.
sed -i 's/^Adresse=127\.0\.\([0-9]*\)\./echo "Adresse=127.0.$((\1 + 1))."/e' \
  "$WORK/cfg/KP-Zentrovia/Zentrovia.ini"

export BENCH AGENT WORK SECONDS_PER_RUN
unshare --net bash -euo pipefail <<'INNS'
ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647"

counter() { grep -m1 "\"$2\"" "$WORK/$1.json" | sed 's/.*: *//; s/,$//'; }
calc() { awk "BEGIN { print $1 }"; }

ZENTROVIA_AGENT_BENCH_SECONDS=$SECONDS_PER_RUN "$BENCH" \
  --benchmark_filter='BM_EngineAlone2000Icmp' --benchmark_format=json \
  >"$WORK/engine.json" 2>/dev/null
"$BENCH" --benchmark_filter='BM_Scrape2000|BM_Apply' --benchmark_format=json \
  --benchmark_min_time=1 >"$WORK/scrape.json" 2>/dev/null

# Process CPU in clock ticks (utime + stime of /proc/PID/stat).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Process CPU in nanoseconds: the run time of each of its threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'; }
now_ns() { date +%s%N; }

agent_run() {  # name scraped(none/plain/gzip)
  XDG_CONFIG_HOME=$WORK/cfg "$AGENT" --listen 127.0.0.1:19469 \
    2>"$WORK/$1.err" &
  local pid=$! scraper=""
  sleep 3
  # Scraped every second, as the goal says; each scrape in a cycle of its
  # own (the cycle is 250 ms), so that each has its page written.
  : >"$WORK/$1.scrapes"
  # Each scrape's line: the process's CPU and the wall time it took (ns).
  if [ "$2" != none ]; then
    local coding=identity
    [ "$2" = gzip ] && coding=gzip
    ( while sleep 1; do
        c0=$(cpu_ns "$pid"); t0=$(now_ns)
        curl -s -o /dev/null -H "Accept-Encoding: $coding" http://127.0.0.1:19469/metrics
        c1=$(cpu_ns "$pid"); t1=$(now_ns)
        echo "$((c1 - c0)) $((t1 - t0))" >>"$WORK/$1.scrapes"
      done ) &
    scraper=$!
  fi
  local before after
  before=$(ticks "$pid")
  sleep "$SECONDS_PER_RUN"
  after=$(ticks "$pid")
  [ -n "$scraper" ] && kill "$scraper"
  curl -s http://127.0.0.1:19469/metrics >"$WORK/$1.metrics"
  kill -TERM "$pid"
  wait "$pid" || true
  calc "($after - $before) * 100 / $(getconf CLK_TCK) / $SECONDS_PER_RUN" >"$WORK/$1.core"
}
agent_run agent none
agent_run scraped plain
agent_run gzipped gzip
# The whole process's CPU per scrape: its threads' run time from the
# request to the end of the answer, less what the unscraped process takes
# in that time; the median and the range of the scrapes.
per_scrape() {
  awk -v base="$(cat "$WORK/agent.core")" '{ print ($1 - $2 * base / 100) / 1e6 }' \
    "$WORK/$1.scrapes" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f ms (%.1f ... %.1f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

sum_metric() { awk -v m="$2" '$1 ~ "^"m"([{]|$)" {s += $2} END {print s + 0}' "$WORK/$1.metrics"; }
engine=$(counter engine core_percent)
agent=$(cat "$WORK/agent.core")
scraped=$(cat "$WORK/scraped.core")
sent=$(sum_metric agent zentrovia_probes_sent_total)
lost=$(sum_metric agent zentrovia_probes_lost_total)
echo
echo "2000 loopback ICMP targets, interval 1 s, $SECONDS_PER_RUN s per run"
printf '%-44s %8s\n' "" "% core"
printf '%-44s %8.2f\n' "engine alone" "$engine"
printf '%-44s %8.2f\n' "agent process, not scraped" "$agent"
printf '%-44s %8.2f\n' "agent process, scraped every second" "$scraped"
printf 'agent above the engine alone: %.2f %% of one core unscraped, %.2f %% scraped every second (goal < 5)\n' \
  "$(calc "$agent - $engine")" "$(calc "$scraped - $engine")"
printf 'the whole process per scrape (median, range): %s plain (%s scrapes), %s gzip (%s scrapes); goal <= 10 ms, before 13.5 / 40 ms\n' \
  "$(per_scrape scraped)" "$(wc -l <"$WORK/scraped.scrapes")" \
  "$(per_scrape gzipped)" "$(wc -l <"$WORK/gzipped.scrapes")"
printf 'CPU per probe: engine %.2f us, agent %.2f us (lost by the agent: %s of %s)\n' \
  "$(counter engine cpu_us_per_probe)" "$(calc "$agent * 10000 / 2000")" "$lost" "$sent"
printf 'agent resident memory at the end: %.0f MB\n' \
  "$(calc "$(sum_metric agent process_resident_memory_bytes) / 1048576")"
echo
# A scrape's figures: the whole process's CPU (the session's thread takes
# the figures, another writes and compresses them), and the part of it on
# the session's thread.
field() {  # benchmark counter: the counter within that benchmark's entry
  awk -v n="$1" -v k="\"$2\"" '/"name":/ { inside = index($0, "\"" n "\"") || index($0, "\"" n "/") }
    inside && index($0, k) { sub(/.*: */, ""); sub(/,$/, ""); print; exit }' "$WORK/scrape.json"
}
scrape_ms() { field "$1" cpu_time; }
echo "one scrape of 2000 targets, full series (goal: <= 10 ms CPU for the whole process)"
printf '%-34s %10s %8s %8s %14s %12s\n' "" "ms CPU" "goal" "ratio" "ms on session" "bytes"
scrape_row() {  # label benchmark
  local ms; ms=$(scrape_ms "$2")
  local bytes; bytes=$(field "$2" gzip_bytes_per_scrape)
  [ -n "$bytes" ] || bytes=$(field "$2" bytes_per_scrape)
  printf '%-34s %10.2f %8d %8.2f %14.2f %12.0f\n' "$1" "$ms" 10 "$(calc "$ms / 10")" \
    "$(field "$2" session_thread_ms)" "$bytes"
}
scrape_row "text" BM_Scrape2000Text
scrape_row "OpenMetrics" BM_Scrape2000OpenMetrics
scrape_row "text, gzip" BM_Scrape2000FullGzip
scrape_row "protobuf (native histograms)" BM_Scrape2000Protobuf
scrape_row "protobuf, gzip" BM_Scrape2000ProtobufGzip
printf 'a batch of 2000 results: %.3f ms applied, %.3f ms applied and followed by the collector\n' \
  "$(scrape_ms BM_ApplyBatch2000)" "$(scrape_ms BM_ApplyBatch2000Followed)"
INNS

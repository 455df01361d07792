#!/usr/bin/env bash
# The monitor engine at full load beside fping and iputils ping.
#
#   sudo bench/engine-bench.sh            # 12 cycles (CYCLES=n to change)
#
# Runs inside a network namespace of its own (nothing but loopback, ping
# sockets allowed): 2000 targets 127.0.1.1 … 127.0.8.250, interval 1 s,
# time-out 1 s, by ICMP over ping sockets, by ICMP over the shared raw
# socket (ping sockets refused) and by TCP; then fping on the same 2000
# addresses (-p 1000 -i 0). iputils ping runs beside the ICMP run for the
# round-trip time. Installs fping and iputils-ping when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CYCLES=${CYCLES:-12}

if [ "$(id -u)" -ne 0 ]; then
  echo "engine-bench.sh needs root (network namespace, raw sockets)" >&2
  exit 1
fi
missing=()
command -v fping >/dev/null || missing+=(fping)
command -v ping >/dev/null || missing+=(iputils-ping)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target zentrovia_core_bench >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/zentrovia_core_bench")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for x in 1 2 3 4 5 6 7 8; do
  for y in $(seq 1 250); do echo "127.0.$x.$y"; done
done >"$WORK/targets"

export BENCH WORK CYCLES
unshare --net bash -euo pipefail <<'INNS'
ip link set lo up

# One counter of a benchmark's JSON output.
counter() { grep -m1 "\"$2\"" "$WORK/$1.json" | sed 's/.*: *//; s/,$//'; }

engine() {  # name filter
  ZENTROVIA_ENGINE_CYCLES=$CYCLES "$BENCH" --benchmark_filter="$2" \
    --benchmark_format=json >"$WORK/$1.json" 2>/dev/null
}

sysctl -qw net.ipv4.ping_group_range="0 2147483647"
ping -i 0.2 -c $((CYCLES * 5)) 127.0.0.1 >"$WORK/ping.txt" &
engine icmp 'BM_Engine2000Icmp/'
wait
engine tcp 'BM_Engine2000Tcp/'
sysctl -qw net.ipv4.ping_group_range="1 0"
engine raw 'BM_Engine2000Icmp/'

/usr/bin/time -f "%U %S %M" -o "$WORK/fping.time" \
  fping -q -c "$CYCLES" -p 1000 -i 0 -t 1000 -f "$WORK/targets" \
  2>"$WORK/fping.txt" || true

# ping also at the engine's pace (2000 a second): the path of one echo per
# 200 ms runs cold and is slower.
ping -q -i 0.0005 -c 4000 127.0.0.1 >"$WORK/ping-busy.txt"

probes=$((2000 * CYCLES))
read -r fu fs fmem <"$WORK/fping.time"
calc() { awk "BEGIN { print $1 }"; }
fping_cpu=$(calc "($fu + $fs) * 1000000 / $probes")
fping_lost=$(awk -F'[/=,]' '/xmt\/rcv/ {sent += $4; got += $5} END {print sent - got}' "$WORK/fping.txt")
ping_median=$(grep -o 'time=[0-9.]*' "$WORK/ping.txt" | cut -d= -f2 | sort -n |
  awk '{v[NR] = $1} END {print v[int(NR / 2) + 1]}')

row() {  # label file
  printf '%-28s %10.1f %9.0f %9.0f %9.0f %10.4f %8.1f %7.0f\n' "$1" \
    "$(counter "$2" cpu_ms_per_1000)" "$(counter "$2" cycle_ms_median)" \
    "$(counter "$2" cycle_ms_max)" "$(counter "$2" max_gap_ms)" \
    "$(counter "$2" rtt_ms_median)" "$(counter "$2" peak_rss_mb)" \
    "$(counter "$2" failed)"
}
echo
echo "2000 loopback targets, interval 1 s, $CYCLES cycles"
printf '%-28s %10s %9s %9s %9s %10s %8s %7s\n' "" "CPU ms/1k" "cycle ms" \
  "cyc max" "gap max" "RTT med ms" "RSS MiB" "failed"
row "engine ICMP (ping sockets)" icmp
row "engine ICMP (raw socket)" raw
row "engine TCP" tcp
printf '%-28s %10.1f %9s %9s %9s %10s %8.1f %7s\n' "fping -p 1000 -i 0" \
  "$fping_cpu" "" "" "" "" "$(calc "$fmem / 1024")" "$fping_lost"
printf '%-28s %10s %9s %9s %9s %10.4f\n' "iputils ping -i 0.2" "" "" "" "" \
  "$ping_median"
printf '%-28s %10s %9s %9s %9s %10s  (average)\n' "iputils ping -i 0.0005" "" "" \
  "" "" "$(grep -o 'rtt [^=]*= [0-9.]*/[0-9.]*' "$WORK/ping-busy.txt" | cut -d/ -f5)"
echo
printf 'CPU per 1000 probes, engine ICMP / fping: %.2f (goal <= 2)\n' \
  "$(calc "$(counter icmp cpu_ms_per_1000) / $fping_cpu")"
printf 'RTT median, engine ICMP - ping: %+.4f ms (goal within 0.05 ms)\n' \
  "$(calc "$(counter icmp rtt_ms_median) - $ping_median")"
printf 'longest gap between two checks of one target: %.0f ms ICMP, %.0f ms TCP (goal <= 1050)\n' \
  "$(counter icmp max_gap_ms)" "$(counter tcp max_gap_ms)"
printf 'CPU per 1000 probes, engine ICMP over the raw socket / fping: %.2f\n' \
  "$(calc "$(counter raw cpu_ms_per_1000) / $fping_cpu")"
INNS

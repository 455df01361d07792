#!/usr/bin/env bash
# The monitor engine beside fping and beside a minimal epoll connect loop.
#
#   sudo bench/engine-bench.sh            # 20 cycles per run (CYCLES=n to change)
#                                         # and 60 with 250 targets (CYCLES_SMALL=n)
#
# Every run puts the engine and its reference side by side at the same time,
# each in a network namespace of its own (nothing but loopback), on the same
# loopback addresses 127.0.1.1 … 127.0.8.250, interval 1 s, time-out 1 s:
#   ICMP over ping sockets, 2000 and 250 targets        beside fping
#   ICMP over the raw socket (ping sockets refused)     beside fping
#   TCP, 2000 targets                                   beside the benchmark's
#                                                       own single-thread epoll
#                                                       connect loop
#   ICMP, 2000 targets, every 10th one silent (dropped  beside fping with the
#   on the input hook, so that sends do not fail)       same drops
# and IPv6 on the addresses 2001:db8:1::1 … ::7d0 of a dummy interface of
# the namespace (a veth pair where the kernel has no dummy driver), the
# prefix routed to the machine itself on it as 127.0.0.0/8 is on loopback:
#   ICMPv6 over ping sockets and over the raw socket    beside fping -6
#   TCP over IPv6                                       beside TCP over IPv4
# and once more with all 2000 addresses assigned to the interface, which
# costs the kernel for every packet it sends, whoever sends it:
#   ICMPv6 over ping sockets                            beside fping -6
# It prints every figure beside its reference and the ratio; the IPv6
# figures also beside the IPv4 ones of the same run. fping runs as root over
# its raw socket. Installs fping and time when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CYCLES=${CYCLES:-20}
# fping's CPU time comes in steps of 10 ms: the small runs take longer.
CYCLES_SMALL=${CYCLES_SMALL:-$((CYCLES * 3))}

if [ "$(id -u)" -ne 0 ]; then
  echo "engine-bench.sh needs root (network namespaces, raw sockets)" >&2
  exit 1
fi
missing=()
command -v fping >/dev/null || missing+=(fping)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --target zentrovia_core_bench >/dev/null
BENCH=$(realpath "$BUILD_DIR/bench/zentrovia_core_bench")
WORK=${KEEP_WORK:-$(mktemp -d)}
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$WORK"' EXIT

# Target i (from 0) is 127.0.(1 + i / 250).(1 + i % 250), as in the benchmark.
address() { echo "127.0.$((1 + $1 / 250)).$((1 + $1 % 250))"; }
for i in $(seq 0 1999); do address "$i"; done >"$WORK/targets2000"
head -n 250 "$WORK/targets2000" >"$WORK/targets250"
# IPv6 target i is 2001:db8:1:: and i + 1 in hexadecimal, as in the benchmark.
for i in $(seq 1 2000); do printf '2001:db8:1::%x\n' "$i"; done >"$WORK/targets6"
printf '%s\n' "addr add 2001:db8:1::ffff/128 dev z6b0 nodad" \
  "route add local 2001:db8:1::/64 dev z6b0" >"$WORK/link6-routed.batch"
sed 's|^|addr add |; s|$|/64 dev z6b0 nodad|' "$WORK/targets6" >"$WORK/link6-assigned.batch"
{
  echo "table ip silent {"
  echo " chain input {"
  echo "  type filter hook input priority 0;"
  printf '  ip daddr { %s } drop\n' "$(for i in $(seq 0 10 1999); do address "$i"; done | paste -sd, -)"
  echo " }"
  echo "}"
} >"$WORK/silent.nft"

# in_ns PING_RANGE NFT_FILE COMMAND...: runs COMMAND in a new network
# namespace with loopback up, the ping group range and the rules (or none);
# with LINK6 set (to an "ip -batch" file), the link z6b0 with its addresses
# first, once they are in use.
in_ns() {
  unshare --net bash -c 'set -e; ip link set lo up
    sysctl -qw net.ipv4.ping_group_range="$1"
    if [ -n "$2" ]; then nft -f "$2"; fi
    if [ -n "${LINK6:-}" ]; then
      ip link add z6b0 type dummy 2>/dev/null ||
        { ip link add z6b0 type veth peer name z6b1 && ip link set z6b1 up; }
      ip link set z6b0 up
      ip -batch "$LINK6"
      for _ in $(seq 100); do
        ip -6 addr show dev z6b0 tentative | grep -q inet6 || break
        sleep 0.05
      done
    fi
    shift 2; exec "$@"' _ "$@"
}
OPEN="0 2147483647"
CLOSED="1 0"

engine() {  # name filter ping-range nft-file [env...]
  local name=$1 filter=$2 range=$3 rules=$4
  shift 4
  in_ns "$range" "$rules" env ZENTROVIA_ENGINE_CYCLES="$CYCLES" "$@" "$BENCH" \
    --benchmark_filter="$filter" --benchmark_format=json >"$WORK/$name.json" 2>/dev/null
}
fping_run() {  # name targets-file nft-file [fping options...]
  local name=$1 targets=$2 rules=$3
  shift 3
  in_ns "$OPEN" "$rules" /usr/bin/time -f "%U %S %M" -o "$WORK/$name.time" \
    fping -c "$CYCLES" -p 1000 -i 0 -t 1000 "$@" -f "$targets" \
    >"$WORK/$name.out" 2>"$WORK/$name.txt" || true
}

echo "Measuring, $CYCLES cycles per run ($CYCLES_SMALL with 250 targets) …"
engine icmp2000 '^BM_EngineIcmp/2000/' "$OPEN" "" & fping_run fping-a "$WORK/targets2000" "" -q & wait
engine raw2000 '^BM_EngineIcmp/2000/' "$CLOSED" "" & fping_run fping-b "$WORK/targets2000" "" -q & wait
CYCLES_LARGE=$CYCLES
CYCLES=$CYCLES_SMALL
engine icmp250 '^BM_EngineIcmp/250/' "$OPEN" "" & fping_run fping-c "$WORK/targets250" "" -q & wait
engine raw250 '^BM_EngineIcmp/250/' "$CLOSED" "" & fping_run fping-d "$WORK/targets250" "" -q & wait
CYCLES=$CYCLES_LARGE
engine tcp2000 '^BM_EngineTcp/2000/' "$OPEN" "" & engine tcpref '^BM_TcpReferenceLoop/2000/' "$OPEN" "" & wait
export LINK6="$WORK/link6-routed.batch"
engine icmp6 '^BM_EngineIcmp/2000/' "$OPEN" "" ZENTROVIA_ENGINE_FAMILY=6 &
fping_run fping-6a "$WORK/targets6" "" -q -6 & wait
engine raw6 '^BM_EngineIcmp/2000/' "$CLOSED" "" ZENTROVIA_ENGINE_FAMILY=6 &
fping_run fping-6b "$WORK/targets6" "" -q -6 & wait
engine tcp6 '^BM_EngineTcp/2000/' "$OPEN" "" ZENTROVIA_ENGINE_FAMILY=6 &
engine tcp4 '^BM_EngineTcp/2000/' "$OPEN" "" & wait
LINK6="$WORK/link6-assigned.batch"
engine icmp6a '^BM_EngineIcmp/2000/' "$OPEN" "" ZENTROVIA_ENGINE_FAMILY=6 &
fping_run fping-6c "$WORK/targets6" "" -q -6 & wait
unset LINK6
engine silent '^BM_EngineIcmp/2000/' "$OPEN" "$WORK/silent.nft" ZENTROVIA_SILENT_EVERY=10 &
fping_run fping-silent "$WORK/targets2000" "$WORK/silent.nft" -D & wait

calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
counter() { grep -m1 "\"$2\"" "$WORK/$1.json" | sed 's/.*: *//; s/,$//'; }
fping_us() {  # name targets cycles
  read -r u s _ <"$WORK/$1.time"
  calc "($u + $s) * 1000000 / ($2 * $3)" 1
}
fping_rss() { read -r _ _ m <"$WORK/$1.time"; calc "$m / 1024" 1; }
fping_lost() {
  grep -o 'xmt/rcv/%loss = [0-9]*/[0-9]*' "$WORK/$1.txt" | awk -F'[ /]' \
    '{sent += $(NF - 1); got += $NF} END {print sent - got}'
}
fping_rtt() {  # median of the per-target averages
  grep -o 'min/avg/max = [0-9.]*/[0-9.]*' "$WORK/$1.txt" | cut -d/ -f4 | sort -n |
    awk '{v[NR] = $1} END {print v[int(NR / 2) + 1]}'
}
# Longest time between two replies of one answering target.
fping_gap() {
  grep 'bytes' "$WORK/$1.out" | tr -d '[]' | awk '{
      t = $1 * 1000; h = $2
      if ((h in last) && t - last[h] > gap) gap = t - last[h]
      last[h] = t
    } END { printf "%.0f", gap }'
}

# row LABEL ENGINE REFERENCE GOAL [value]: the goal is on the ratio, or with
# "value" on the engine's figure itself.
row() {
  local ratio verdict=met measured
  ratio=$(calc "$2 / $3")
  measured=$ratio
  [ "${5:-}" = value ] && measured=$2
  awk "BEGIN { exit !($measured > $4) }" && verdict=MISSED
  printf '%-46s %9s %9s %7s  (goal %s <= %s: %s)\n' "$1" "$2" "$3" "$ratio" \
    "$([ "${5:-}" = value ] && echo engine || echo ratio)" "$4" "$verdict"
}

echo
echo "Engine beside its reference, $CYCLES cycles ($CYCLES_SMALL with 250 targets) at 1 s, time-out 1 s"
printf '%-46s %9s %9s %7s\n' "" "engine" "reference" "ratio"
row "CPU µs/probe, 2000 ICMP ping sockets / fping" \
  "$(calc "$(counter icmp2000 cpu_us_per_probe)" 1)" "$(fping_us fping-a 2000 "$CYCLES")" 0.6
row "CPU µs/probe, 2000 ICMP raw socket / fping" \
  "$(calc "$(counter raw2000 cpu_us_per_probe)" 1)" "$(fping_us fping-b 2000 "$CYCLES")" 1.0
row "CPU µs/probe, 250 ICMP ping sockets / fping" \
  "$(calc "$(counter icmp250 cpu_us_per_probe)" 1)" "$(fping_us fping-c 250 "$CYCLES_SMALL")" 0.8
row "CPU µs/probe, 250 ICMP raw socket / fping" \
  "$(calc "$(counter raw250 cpu_us_per_probe)" 1)" "$(fping_us fping-d 250 "$CYCLES_SMALL")" 0.8
row "CPU µs/probe, 2000 TCP / epoll connect loop" \
  "$(calc "$(counter tcp2000 cpu_us_per_probe)" 1)" "$(calc "$(counter tcpref cpu_us_per_probe)" 1)" 1.15
row "longest gap ms, 200 of 2000 silent / fping" \
  "$(calc "$(counter silent max_gap_ms)" 0)" "$(fping_gap fping-silent)" 1050 value
row "CPU µs/probe, 2000 ICMPv6 ping sockets / IPv4" \
  "$(calc "$(counter icmp6 cpu_us_per_probe)" 1)" "$(calc "$(counter icmp2000 cpu_us_per_probe)" 1)" 1.2
row "CPU µs/probe, 2000 ICMPv6 raw socket / IPv4" \
  "$(calc "$(counter raw6 cpu_us_per_probe)" 1)" "$(calc "$(counter raw2000 cpu_us_per_probe)" 1)" 1.2
# The kernel's own share: fping's IPv6 figure beside its IPv4 one.
printf '%-46s %9s %9s %7s\n' "  (fping -6 / fping, the kernel's share)" \
  "$(fping_us fping-6a 2000 "$CYCLES")" "$(fping_us fping-a 2000 "$CYCLES")" \
  "$(calc "$(fping_us fping-6a 2000 "$CYCLES") / $(fping_us fping-a 2000 "$CYCLES")")"
row "CPU µs/probe, 2000 TCP over IPv6 / IPv4 beside it" \
  "$(calc "$(counter tcp6 cpu_us_per_probe)" 1)" "$(calc "$(counter tcp4 cpu_us_per_probe)" 1)" 1.2
echo
printf '%-46s %9s %9s %7s\n' "IPv6 beside fping -6 (no goal)" "engine" "fping -6" "ratio"
printf '%-46s %9s %9s %7s\n' "CPU µs/probe, 2000 ICMPv6 ping sockets" \
  "$(calc "$(counter icmp6 cpu_us_per_probe)" 1)" "$(fping_us fping-6a 2000 "$CYCLES")" \
  "$(calc "$(counter icmp6 cpu_us_per_probe) / $(fping_us fping-6a 2000 "$CYCLES")")"
printf '%-46s %9s %9s %7s\n' "CPU µs/probe, 2000 ICMPv6 raw socket" \
  "$(calc "$(counter raw6 cpu_us_per_probe)" 1)" "$(fping_us fping-6b 2000 "$CYCLES")" \
  "$(calc "$(counter raw6 cpu_us_per_probe) / $(fping_us fping-6b 2000 "$CYCLES")")"
printf '%-46s %9s %9s %7s\n' "the same, 2000 addresses assigned to the link" \
  "$(calc "$(counter icmp6a cpu_us_per_probe)" 1)" "$(fping_us fping-6c 2000 "$CYCLES")" \
  "$(calc "$(counter icmp6a cpu_us_per_probe) / $(fping_us fping-6c 2000 "$CYCLES")")"
printf '%-46s %9s %9s\n' "RTT median ms, 2000 ICMPv6 ping sockets" \
  "$(calc "$(counter icmp6 rtt_ms_median)" 4)" "$(fping_rtt fping-6a)"
printf '%-46s %9s\n' "cycle ms median / max, 2000 ICMPv6" \
  "$(calc "$(counter icmp6 cycle_ms_median)" 1) / $(calc "$(counter icmp6 cycle_ms_max)" 1)"
printf '%-46s %9s\n' "cycle ms median / max, 2000 TCP over IPv6" \
  "$(calc "$(counter tcp6 cycle_ms_median)" 1) / $(calc "$(counter tcp6 cycle_ms_max)" 1)"
printf '%-46s %9s %9s\n' "failed checks (ping / raw / TCP over IPv6)" \
  "$(counter icmp6 failed | cut -d. -f1) / $(counter raw6 failed | cut -d. -f1) / $(counter tcp6 failed | cut -d. -f1)" \
  "$(fping_lost fping-6a) / $(fping_lost fping-6b)"
echo
printf '%-46s %9s %9s\n' "" "engine" "fping"
printf '%-46s %9s %9s\n' "longest gap ms, 2000 ICMP ping sockets" \
  "$(calc "$(counter icmp2000 max_gap_ms)" 0)" ""
printf '%-46s %9s %9s\n' "peak RSS MiB, 2000 ICMP (engine bench process)" \
  "$(calc "$(counter icmp2000 peak_rss_mb)" 1)" "$(fping_rss fping-a)"
printf '%-46s %9s %9s\n' "RTT median ms, 2000 ICMP ping sockets" \
  "$(calc "$(counter icmp2000 rtt_ms_median)" 4)" "$(fping_rtt fping-a)"
printf '%-46s %9s %9s\n' "cycle ms median / max, 2000 ICMP ping sockets" \
  "$(calc "$(counter icmp2000 cycle_ms_median)" 1) / $(calc "$(counter icmp2000 cycle_ms_max)" 1)" ""
printf '%-46s %9s %9s\n' "cycle ms median / max, 2000 TCP" \
  "$(calc "$(counter tcp2000 cycle_ms_median)" 1) / $(calc "$(counter tcp2000 cycle_ms_max)" 1)" ""
printf '%-46s %9s %9s\n' "failed checks (ping / raw / TCP)" \
  "$(counter icmp2000 failed | cut -d. -f1) / $(counter raw2000 failed | cut -d. -f1) / $(counter tcp2000 failed | cut -d. -f1)" \
  "$(fping_lost fping-a) / $(fping_lost fping-b)"

#!/usr/bin/env bash
# Memory profile of the whole program: N loopback targets (127.0.x.y by ICMP)
# at a 1 s interval with raw data on, for DURATION seconds under a virtual X
# server, optionally under a memory tool. Samples resident memory every
# 10 s (total, anonymous, heap segment); without a tool it also prints
# glibc's malloc statistics at the end (through gdb, when present), which
# tell memory in use from memory that malloc merely keeps.
#   bench/memory-profile.sh path/to/kp-zentrovia [targets=200] [seconds=180]
#                           [none|heaptrack|memcheck|massif]
#   FULL="120 240" bench/memory-profile.sh ...: log folder full for 30 s at
#   these seconds (see below).
# The tool's output and the samples stay in $OUT (default: a new temp dir).
# Needs root for the raw ICMP socket (without it every check fails at once,
# which profiles a different program).
set -euo pipefail
SRC=$(readlink -f "${1:?usage: memory-profile.sh path/to/kp-zentrovia [targets] [seconds] [tool]}")
TARGETS=${2:-200}
DURATION=${3:-180}
TOOL=${4:-none}
OUT=${OUT:-$(mktemp -d)}
mkdir -p "$OUT"
echo "output in $OUT"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A copy of its own, so that the process is found by its path even while
# other instances run.
BIN=$WORK/kp-zentrovia
cp "$SRC" "$BIN"
LOGS=$WORK/logs
mkdir -p "$LOGS"
# FULL="120 240": the log folder (then a small tmpfs of its own) is full for
# 30 s from each of these seconds on, to show whether the lines kept for
# later cost memory once or at every episode.
FULL=${FULL:-}
if [ -n "$FULL" ]; then
  mount -t tmpfs -o size=512m memprof "$LOGS"
  trap 'umount "$LOGS" 2>/dev/null || true; rm -rf "$WORK"' EXIT
fi
export XDG_CONFIG_HOME=$WORK/config
export XDG_STATE_HOME=$WORK/state
source "$(dirname "$0")/loopback-ini.sh"
write_loopback_ini "$XDG_CONFIG_HOME/KP-Zentrovia/Zentrovia.ini" "$TARGETS" "$LOGS"

case $TOOL in
  none) RUN=("$BIN") ;;
  heaptrack) RUN=(heaptrack -o "$OUT/heaptrack" "$BIN") ;;
  memcheck) RUN=(valgrind --leak-check=full --show-leak-kinds=definite,indirect
    --num-callers=30 --log-file="$OUT/memcheck.txt" "$BIN") ;;
  massif) RUN=(valgrind --tool=massif --massif-out-file="$OUT/massif.out" "$BIN") ;;
  *) echo "unknown tool $TOOL"; exit 2 ;;
esac

export BIN DURATION OUT TOOL FULL LOGS
xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
  set -u
  "$@" >"$OUT/stdout.log" 2>&1 &
  launcher=$!
  # The program itself: valgrind runs it in its own process, heaptrack in a
  # child.
  pid=""
  for ((i = 0; i < 600; i++)); do
    if [ "$TOOL" = heaptrack ]; then pid=$(pgrep -f -x "$BIN" || true); else pid=$launcher; fi
    [ -n "$pid" ] && break
    sleep 0.1
  done
  prompt=$(timeout 120 xdotool search --all --sync --onlyvisible --name "ist kostenlos" | head -n1 || true)
  [ -n "$prompt" ] && xdotool windowfocus --sync "$prompt" key Escape || true
  printf "%6s %10s %10s %10s\n" "t (s)" "RSS (MiB)" "Anon (MiB)" "Heap (MiB)" | tee "$OUT/samples.txt"
  for ((t = 10; t <= DURATION; t += 10)); do
    sleep 10
    for f in $FULL; do
      if [ $t -eq $f ]; then
        dd if=/dev/zero of="$LOGS/filler" bs=1M 2>/dev/null || true
        echo "       log folder full"
      fi
      if [ $t -eq $((f + 30)) ]; then rm -f "$LOGS/filler"; echo "       log folder free again"; fi
    done
    rss=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
    anon=$(awk "/RssAnon/ {print \$2}" /proc/$pid/status)
    heap=$(awk "/\[heap\]/ {h = 1; next} /^[0-9a-f]+-/ {h = 0} h && /^Rss:/ {s += \$2} END {print s + 0}" /proc/$pid/smaps)
    printf "%6d %10.1f %10.1f %10.1f\n" $t "$(echo "$rss / 1024" | bc -l)" \
      "$(echo "$anon / 1024" | bc -l)" "$(echo "$heap / 1024" | bc -l)" | tee -a "$OUT/samples.txt"
  done
  if [ "$TOOL" = none ] && command -v gdb >/dev/null; then
    # malloc_stats writes to the program'"'"'s stderr, i.e. stdout.log.
    gdb -p $pid -batch -ex "call (void) malloc_stats()" >/dev/null 2>&1 || true
    echo "malloc_stats (in use vs. kept by malloc):"
    sleep 1
    sed -n "/^Total (incl. mmap):/,+4p" "$OUT/stdout.log"
  fi
  kill -TERM $pid
  wait $launcher || true
' _ "${RUN[@]}"
if [ "$TOOL" = memcheck ]; then grep -A3 "LEAK SUMMARY" "$OUT/memcheck.txt" || true; fi

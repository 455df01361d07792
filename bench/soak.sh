#!/usr/bin/env bash
# Soak run of the whole program: N loopback targets (127.0.x.y by ICMP) at a
# 1 s interval with raw data on, for DURATION seconds under a virtual X
# server. Samples CPU and resident memory every 10 s; in the middle the log
# folder (a small tmpfs of its own) is filled up for 30 s and freed again, and
# afterwards the raw data is checked for lost and doubled lines; at the end the
# program is closed with SIGTERM and the time until it has exited is measured.
# FULL_DISK=0 leaves the full disk out (for the memory of a steady run).
# Beside it, for the first minute, fping on the same addresses in a namespace
# of its own gives the reference CPU share (FPING_REF=0 leaves it out).
# At the end the CPU share of each thread of the program (from the first
# sample on, by thread name: the probing thread is "zv-probing") and of the
# X server (the window's drawing that it does on our behalf).
# Needs root (tmpfs mount, raw ICMP socket).
#   bench/soak.sh path/to/kp-zentrovia [targets=2000] [seconds=600]
set -euo pipefail
BIN=$(readlink -f "${1:?usage: soak.sh path/to/kp-zentrovia [targets] [seconds]}")
TARGETS=${2:-2000}
DURATION=${3:-600}
[ "$(id -u)" -eq 0 ] || { echo "soak.sh needs root (tmpfs, raw ICMP)"; exit 77; }
FULL_DISK=${FULL_DISK:-1}

WORK=$(mktemp -d)
LOGS=$WORK/logs
mkdir -p "$LOGS"
# Room for the raw data of the whole run (about 72 bytes a line), so that the
# disk is full only when the script fills it.
TMPFS_MB=$(( TARGETS * DURATION / 10000 + 256 ))
[ "$TMPFS_MB" -ge 512 ] || TMPFS_MB=512
mount -t tmpfs -o size=${TMPFS_MB}m soak "$LOGS"
cleanup() { umount "$LOGS" 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

export XDG_CONFIG_HOME=$WORK/config
export XDG_STATE_HOME=$WORK/state
source "$(dirname "$0")/loopback-ini.sh"
write_loopback_ini "$XDG_CONFIG_HOME/KP-Zentrovia/Zentrovia.ini" "$TARGETS" "$LOGS"

# The reference: fping on the same addresses for the first minute, in a
# namespace of its own (its CPU share of one core).
FPING_REF=${FPING_REF:-1}
if [ "$FPING_REF" = 1 ] && command -v fping >/dev/null && [ -x /usr/bin/time ]; then
  for i in $(seq 1 "$TARGETS"); do echo "127.0.$(((i - 1) / 250)).$(((i - 1) % 250 + 1))"; done >"$WORK/targets"
  unshare --net bash -c 'ip link set lo up; exec /usr/bin/time -f "%U %S" -o "$1/fping.time" \
      fping -q -c 60 -p 1000 -i 0 -t 1000 -f "$1/targets" 2>/dev/null' _ "$WORK" &
  fping_pid=$!
fi

export BIN DURATION LOGS WORK FULL_DISK
xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
  set -u
  "$BIN" >"$WORK/stdout.log" 2>&1 &
  pid=$!
  hz=$(getconf CLK_TCK)
  prompt=$(xdotool search --all --sync --onlyvisible --pid $pid --name "ist kostenlos" | head -n1 || true)
  [ -n "$prompt" ] && xdotool windowfocus --sync "$prompt" key Escape || true
  printf "%6s %10s %10s\n" "t (s)" "RSS (MiB)" "CPU (%)"
  xvfb=$(pgrep -f "^Xvfb $DISPLAY " | head -n1 || true)
  # "tid name ticks" per thread, and the X server'"'"'s ticks.
  threads() { for t in /proc/$pid/task/*; do
      echo "${t##*/} $(tr " " _ <$t/comm) $(awk "{print \$14 + \$15}" $t/stat)"; done | sort; }
  xticks() { [ -n "$xvfb" ] && awk "{print \$14 + \$15}" /proc/$xvfb/stat || echo 0; }
  last_cpu=0; start=$(date +%s); fill_at=$((DURATION / 2))
  [ "$FULL_DISK" = 1 ] || fill_at=-100
  for ((t = 10; t <= DURATION; t += 10)); do
    sleep 10
    if [ $t -eq $fill_at ]; then
      dd if=/dev/zero of="$LOGS/filler" bs=1M 2>/dev/null || true   # disk full
      echo "       log folder full"
    fi
    if [ $t -eq $((fill_at + 30)) ]; then rm -f "$LOGS/filler"; echo "       log folder free again"; fi
    read -r utime stime < <(awk "{print \$14, \$15}" /proc/$pid/stat)
    cpu=$((utime + stime))
    rss=$(awk "/VmRSS/ {print \$2}" /proc/$pid/status)
    printf "%6d %10.1f %10.1f\n" $t "$(echo "$rss / 1024" | bc -l)" \
      "$(echo "($cpu - $last_cpu) * 100 / $hz / 10" | bc -l)"
    last_cpu=$cpu
    if [ $t -eq 10 ]; then threads >"$WORK/threads0"; x0=$(xticks); t0_threads=$(date +%s); fi
  done
  threads >"$WORK/threads1"; x1=$(xticks)
  span=$(( $(date +%s) - t0_threads ))
  total=$(( $(date +%s) - start ))
  cpu_pct=$(echo "$last_cpu * 100 / $hz / $total" | bc -l | cut -c1-5)
  rss_mb=$(awk "/VmRSS/ {printf \"%.1f\", \$2 / 1024}" /proc/$pid/status)
  echo "CPU over the whole run: $cpu_pct % of one core (goal <= 2 %)"
  echo "per thread from 10 s on (% of one core):"
  join "$WORK/threads0" "$WORK/threads1" | awk -v hz=$hz -v span=$span "{
      share[\$2] += (\$5 - \$3) * 100 / hz / span }
    END { for (n in share) { total += share[n]; if (share[n] >= 0.005) printf \"  %-16s %6.2f\n\", n, share[n] }
          printf \"  %-16s %6.2f (goal <= 2)\n\", \"all\", total }" | sort -k2 -rn
  [ -n "$xvfb" ] && echo "X server (drawing for the window): $(echo "($x1 - $x0) * 100 / $hz / $span" | bc -l | cut -c1-5) % of one core"
  echo "RSS at the end: $rss_mb MiB (goal <= 100 MB; the histories are full after 3600 s at 1 s)"
  t0=$(date +%s%N)
  kill -TERM $pid
  wait $pid || true
  echo "close after SIGTERM: $(( ($(date +%s%N) - t0) / 1000000 )) ms"
'

if [ -n "${fping_pid:-}" ]; then
  wait "$fping_pid" || true
  read -r u s <"$WORK/fping.time"
  echo "reference: fping on the same $TARGETS addresses for 60 s: $(echo "($u + $s) * 100 / 60" | bc -l | cut -c1-5) % of one core"
fi

# Raw data: every line once, and no target with a gap of more than 2.5 s
# between two checks (nothing lost while the disk was full).
cat "$LOGS"/Rohdaten/Rohdaten_*.csv | grep -v 'Zeit;Ziel;Adresse' >"$WORK/raw.txt"
echo "raw-data lines: $(wc -l <"$WORK/raw.txt")"
echo "doubled raw-data lines: $(sort "$WORK/raw.txt" | uniq -d | wc -l)"
awk -F';' '{
    split($1, a, /[". :]/); t = a[5] * 3600 + a[6] * 60 + a[7] + a[8] / 1000
    if (($3 in last) && t - last[$3] > gap) gap = t - last[$3]
    last[$3] = t
  } END { printf "longest gap between two checks of one target: %.3f s\n", gap }' "$WORK/raw.txt"
echo "doubled outage-log lines: $(sort "$LOGS/Ausfallprotokoll.csv" | uniq -d | wc -l)"
echo "stop events: $(grep -c 'Programm beendet' "$LOGS/Ausfallprotokoll.csv")"

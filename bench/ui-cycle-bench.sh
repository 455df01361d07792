#!/usr/bin/env bash
# The window's work per 250 ms update cycle with 2000 targets of which 10
# change (BM_Cycle2000Targets10Changing, median CPU of REPETITIONS runs),
# each variant beside the figure of the program before the targets table
# moved only the rows whose sort key changed (the sort proxy re-sorted
# every row, and the table repainted all it showed), with the ratio.
#
#   bench/ui-cycle-bench.sh          # BUILD_DIR=build, REPETITIONS=5
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
REPETITIONS=${REPETITIONS:-5}

# Earlier figures (ms CPU, median of 5, same machine and benchmark, load
# average about 7 on its 15 cores), by
# "sorted/paint/grouped"; paint 0: models only, 1: every visible row drawn,
# 2: what the event loop paints. Grouping did not exist.
declare -A Reference=(
  [0/0/0]=0.060 [1/0/0]=0.880 [0/1/0]=4.50 [1/1/0]=8.84
  [0/2/0]=0.110 [1/2/0]=10.8
)

QT_QPA_PLATFORM=offscreen "$BUILD_DIR/bench/zentrovia_ui_bench" \
  --benchmark_filter='^BM_Cycle2000Targets10Changing' \
  --benchmark_repetitions="$REPETITIONS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median"/ {
      split($1, Parts, "/");
      Key = "";
      for (I = 2; I <= 4; ++I) { sub(/.*:/, "", Parts[I]); Key = Key (I > 2 ? "/" : "") Parts[I] }
      gsub(/_median"/, "", Key);
      printf "%s %s\n", Key, $4 }' |
  while read -r Key Ms; do
    Ref=${Reference[$Key]:-}
    if [[ -n $Ref ]]; then
      Ratio=$(awk -v A="$Ms" -v B="$Ref" 'BEGIN { printf "%.2f", A / B }')
    else
      Ref="–" Ratio="–"
    fi
    printf '%-34s %10.3f ms %10s ms %8s\n' "sorted/paint/grouped $Key" "$Ms" "$Ref" "$Ratio"
  done | { printf '%-34s %13s %13s %8s\n' "cycle" "measured" "earlier" "ratio"; cat; }
echo "goal: sorted, painted by the event loop (1/2/0) <= 1 ms per cycle"

#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each for a bounded time, and prints
# per target the inputs run, the coverage reached and what was found.
#   fuzz/run.sh BUILD_DIR SECONDS [NAME...]     (all targets without NAME)
# Inputs that crash, leak or time out land in BUILD_DIR/fuzz-findings/NAME/;
# the corpus grows in BUILD_DIR/fuzz-corpus/NAME/ from the seeds in
# fuzz/corpus/NAME/. Every run is added to BUILD_DIR/fuzz-history.tsv.
# Exit status 1 when anything was found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=$2
shift 2
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/fuzz_*.cpp; do
    n=$(basename "$f" .cpp)
    names+=("${n#fuzz_}")
  done
fi

# Longest input per grammar: lines and files get room for long lines and
# many of them; an IPv4 text is short.
max_len() {
  case "$1" in
    ipv4 | ipv6) echo 256 ;;
    address_input | csv_line) echo 4096 ;;
    *) echo 16384 ;;
  esac
}

history=$build/fuzz-history.tsv
[ -f "$history" ] || printf 'date\ttarget\tseconds\texecutions\texec_per_s\tcoverage\tfeatures\tfindings\n' >"$history"

printf '%-14s %9s %14s %10s %9s %9s  %s\n' target seconds executions exec/s coverage features findings
found=0
for name in "${names[@]}"; do
  bin=$build/fuzz/fuzz_$name
  [ -x "$bin" ] || { echo "no fuzz target $bin" >&2; exit 2; }
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$name
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
  log=$build/fuzz-logs/$name-$(date +%Y%m%d-%H%M%S).log
  mkdir -p "$(dirname "$log")"
  marker=$findings/.run-started
  touch "$marker"
  before=$(find "$findings" -type f ! -name '.*' | wc -l)
  start=$(date +%s)
  # The leak check and the sanitizers run inside the target; time and
  # memory per input are bounded. Without the allocation stacks a run gets
  # through twice the inputs; a finding is replayed with them (the targets
  # are deterministic): fuzz_NAME FILE. A smaller quarantine of freed
  # memory keeps the memory limit one of the program, not of the checker.
  ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=64} \
  "$bin" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=512 \
    -max_len="$(max_len "$name")" -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" \
    "$corpus" "$here/corpus/$name" >"$log" 2>&1 || true
  elapsed=$(( $(date +%s) - start ))
  after=$(find "$findings" -type f ! -name '.*' | wc -l)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  new=$((after - before))
  what=none
  if [ "$new" -gt 0 ]; then
    found=1
    what="$new: $(find "$findings" -type f ! -name '.*' -newer "$marker" -printf '%f ')"
    grep -m1 -E 'ERROR: |property does not hold|SUMMARY' "$log" | sed 's/^/    /' >&2 || true
  fi
  printf '%-14s %9s %14s %10s %9s %9s  %s\n' "$name" "$elapsed" "${execs:-?}" \
    "${rate:-?}" "${cov:-?}" "${ft:-?}" "$what"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -Is)" "$name" "$elapsed" \
    "${execs:-0}" "${rate:-0}" "${cov:-0}" "${ft:-0}" "$new" >>"$history"
done
exit $found

#!/usr/bin/env bash
# The manual pages render without a warning, by groff and by man, and name
# every switch the programs' own --help names.
# Usage: man_pages.sh SOURCE_DIR DESKTOP_PROGRAM AGENT_PROGRAM; exit 77 = skipped.
set -euo pipefail
source_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e-common.sh"
e2e_begin "$2" groff man
agent=$(realpath "$3")
pages=("$source_dir/docs/man/kp-zentrovia.1" "$source_dir/docs/man/kp-zentrovia-agent.8")

quiet() { [ -z "$("$@" 2>&1 >/dev/null)" ]; }
for page in "${pages[@]}"; do
  check "groff renders $(basename "$page") without warnings" \
    quiet groff -man -ww -z "$page"
  check "man renders $(basename "$page") without warnings" \
    quiet env MANWIDTH=80 man --warnings -l "$page"
done

# Every "-x" or "--xyz" the help text lists at the start of a line.
switches_of() { "$@" --help | grep -oE '^ +-{1,2}[a-z]+' | tr -d ' ' | sort -u; }
names_all() {
  local page=$1 rendered missing=""
  shift
  rendered=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for s in $(switches_of "$@"); do
    grep -qE -- "(^|[^-a-z])$s([^a-z]|\$)" <<<"$rendered" || missing+=" $s"
  done
  [ -z "$missing" ] || { echo "  missing:$missing"; return 1; }
}
check "kp-zentrovia(1) names every switch of --help" \
  names_all "${pages[0]}" env QT_QPA_PLATFORM=offscreen "$bin"
check "kp-zentrovia-agent(8) names every switch of --help" \
  names_all "${pages[1]}" "$agent"

exit $((failures > 0))

# Common parts of the end-to-end scripts of tests/e2e, sourced by them.
#   e2e_begin PROGRAM TOOL...   bin := absolute path of PROGRAM; exit 77
#                               (skipped) when a tool is missing; work := a
#                               temporary folder that is removed at exit
#   check WHAT COMMAND...       runs COMMAND, prints ok/FAIL, counts failures
#   with_xvfb COMMAND...        runs COMMAND on an X server of its own
#                               (with-xvfb.sh beside this file)

e2e_begin() {
  bin=$(realpath "${1:?path to kp-zentrovia}")
  shift
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   - $what"
  else
    echo "FAIL - $what"
    failures=$((failures + 1))
  fi
}

e2e_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
with_xvfb() {
  "$e2e_support/with-xvfb.sh" "$@"
}

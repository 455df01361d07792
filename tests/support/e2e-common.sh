# Common parts of the end-to-end scripts of tests/e2e, sourced by them.
#   e2e_begin PROGRAM TOOL...   bin := absolute path of PROGRAM; exit 77
#                               (skipped) when a tool is missing; work := a
#                               temporary folder that is removed at exit
#   check WHAT COMMAND...       runs COMMAND, prints ok/FAIL, counts failures
#   with_xvfb COMMAND...        runs COMMAND on an X server of its own
#                               (with-xvfb.sh beside this file)
# and for the scripts that run on that server (source "$E2E_COMMON"):
#   window_title PATTERN        the title of the program's visible window once
#                               it matches the case PATTERN (10 s at most;
#                               else the last title seen)
#   end_program PID             SIGTERM, SIGKILL after 15 s; says "hung" then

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

E2E_COMMON="$e2e_support/e2e-common.sh"
export E2E_COMMON

window_title() {
  local title= win
  for _ in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --name 'KP-Zentrovia' 2>/dev/null | head -1)
    [ -n "$win" ] && title=$(xdotool getwindowname "$win")
    # shellcheck disable=SC2254 # the pattern is the caller's
    case $title in $1) break ;; esac
    sleep 0.1
  done
  echo "$title"
}

end_program() {
  kill -s TERM "$1" 2>/dev/null
  for _ in $(seq 1 150); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -s KILL "$1" 2>/dev/null
  echo hung
}

#!/usr/bin/env bash
# Runs a command on an X server of its own and ends the server with it.
# Xvfb picks a free display number itself (-displayfd binds the first free
# socket, so two servers starting at once never share one, and a server
# still going down is never taken), and the command starts only once the
# server answers.
#   with-xvfb.sh [-s "SERVER OPTIONS"] COMMAND [ARG...]
# Exit status: the command's; 1 when no server could be started.
set -u
options="-screen 0 1400x1000x24"
if [ "${1:-}" = -s ]; then
  options=$2
  shift 2
fi
dir=$(mktemp -d)
# shellcheck disable=SC2086 # the options are words for Xvfb
Xvfb -displayfd 9 $options -nolisten tcp 9>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
unset WAYLAND_DISPLAY
# A loaded machine (the sanitizer builds beside other jobs) can keep a
# server that has bound its socket from answering for many seconds.
answered=
for _ in $(seq 1 300); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && answered=1 && break
  sleep 0.1
done
if [ -z "$answered" ]; then
  echo "Xvfb on $DISPLAY did not answer within 30 s" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
"$@"

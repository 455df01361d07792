#!/usr/bin/env bash
# Takes the README's screenshot of the main window: the program in demo mode
# under a virtual X server, captured with ImageMagick.
#   tools/screenshot.sh [path/to/kp-zentrovia] [output.png] [extra switches…]
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${1:-build/app/kp-zentrovia}
OUT=${2:-docs/screenshot.png}
shift $(( $# > 2 ? 2 : $# )) || true
CONFIG=$(mktemp -d)
trap 'rm -rf "$CONFIG"' EXIT
export BIN OUT XDG_CONFIG_HOME=$CONFIG EXTRA="${*:--demo}"
xvfb-run -a -s "-screen 0 1400x1000x24" bash -c '
  set -u
  # German regional settings (Qt brings its own locale data).
  env LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 "$BIN" $EXTRA >/dev/null 2>&1 &
  pid=$!
  win=$(xdotool search --all --sync --onlyvisible --pid $pid --name "KP-Zentrovia" | head -n1)
  sleep 3   # let the demo draw a few ticks
  import -window "$win" "$OUT"
  kill $pid
  wait $pid 2>/dev/null || true
'
echo "wrote $OUT"

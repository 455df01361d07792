#!/usr/bin/env bash
# Started where no display can be opened, the desktop program ends with one
# German line that names the agent and a non-zero exit, instead of Qt's
# abort; it touches no file.
# Usage: no_display.sh <path-to-kp-zentrovia>; exit 77 = skipped.
set -u

source "$(dirname "$0")/../support/e2e-common.sh"
e2e_begin "$1"

# How the program is started: no display at all, a display nobody serves,
# Wayland asked for without a compositor.
cases=(
  "ohne Anzeige|env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
  "tote Anzeige|env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:1979"
  "Wayland ohne Server|env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=wayland"
)
for entry in "${cases[@]}"; do
  what=${entry%%|*}
  read -r -a launch <<<"${entry#*|}"
  out=$work/out.txt
  config=$work/config
  "${launch[@]}" XDG_CONFIG_HOME="$config" timeout 30 "$bin" >"$out" 2>&1
  rc=$?
  check "$what: exit 1" test "$rc" -eq 1
  check "$what: one line" test "$(wc -l <"$out")" -eq 1
  check "$what: names the agent" grep -q 'kp-zentrovia-agent' "$out"
  check "$what: German" grep -q 'Keine grafische Anzeige' "$out"
  check "$what: no abort of Qt" bash -c "! grep -qi 'platform plugin' '$out'"
  check "$what: no file" test ! -e "$config"
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# The bash completion of both programs is valid bash, registers itself for
# its program and completes the switches and their values.
# Usage: completion.sh SOURCE_DIR.
set -uo pipefail
source_dir=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e-common.sh"
dir=$source_dir/docs/completion
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/conf"
touch "$work/conf/Zentrovia.ini" "$work/conf/other.ini"

check "kp-zentrovia's completion is valid bash" bash -n "$dir/kp-zentrovia"
check "kp-zentrovia-agent's completion is valid bash" bash -n "$dir/kp-zentrovia-agent"
source "$dir/kp-zentrovia"
source "$dir/kp-zentrovia-agent"
registered() { [[ $(complete -p "$1") == *"-F $2 $1" ]]; }
check "the completion is registered for kp-zentrovia" registered kp-zentrovia _kp_zentrovia
check "the completion is registered for kp-zentrovia-agent" \
  registered kp-zentrovia-agent _kp_zentrovia_agent

# Completes LINE (the cursor at its end) as bash splits it, with bash's
# default word breaks, and compares the offers, sorted, with EXPECTED.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
completes() {
  local function=$1 line=$2 expected=$3 got rest word
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=()
  rest=$line
  while [[ -n $rest ]]; do
    if [[ $rest =~ ^[[:space:]]+ ]]; then
      rest=${rest:${#BASH_REMATCH[0]}}
      [[ -z $rest ]] && COMP_WORDS+=("")
    elif [[ $rest =~ ^[=:] ]]; then
      COMP_WORDS+=("${rest:0:1}")
      rest=${rest:1}
    else
      [[ $rest =~ ^[^[:space:]=:]+ ]]
      COMP_WORDS+=("${BASH_REMATCH[0]}")
      rest=${rest:${#BASH_REMATCH[0]}}
    fi
  done
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  [[ ${COMP_WORDS[COMP_CWORD]} == [=:] ]] && { COMP_WORDS+=(""); COMP_CWORD=$((COMP_CWORD + 1)); }
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]-}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  [[ $got == "$expected" ]] || { echo "  \"$line\": [$got], expected [$expected]"; return 1; }
}

while IFS='|' read -r function line expected; do
  check "\"$line\" offers [$expected]" completes "$function" "$line" "$expected"
done <<TABLE
_kp_zentrovia|kp-zentrovia -|--demo --help --version
_kp_zentrovia|kp-zentrovia --v|--version
_kp_zentrovia|kp-zentrovia --demo -|--einstellungen --hell --protokoll
_kp_zentrovia|kp-zentrovia -demo --h|--hell
_kp_zentrovia|kp-zentrovia -Demo --p|--protokoll
_kp_zentrovia_agent|kp-zentrovia-agent -|--config --help --listen --shard --version
_kp_zentrovia_agent|kp-zentrovia-agent --c|--config
_kp_zentrovia_agent|kp-zentrovia-agent --listen |127.0.0.1:9469 :9469 [::1]:9469
_kp_zentrovia_agent|kp-zentrovia-agent --listen [|[::1]:9469
_kp_zentrovia_agent|kp-zentrovia-agent --listen 127.0.0.1:|9469
_kp_zentrovia_agent|kp-zentrovia-agent --listen=:|9469
_kp_zentrovia_agent|kp-zentrovia-agent --shard |1/2 1/4
_kp_zentrovia_agent|kp-zentrovia-agent --config $work/conf/Z|$work/conf/Zentrovia.ini
_kp_zentrovia_agent|kp-zentrovia-agent --config $work/co|$work/conf/
_kp_zentrovia_agent|kp-zentrovia-agent --config=$work/conf/o|$work/conf/other.ini
_kp_zentrovia_agent|kp-zentrovia-agent --config x.ini --l|--listen
TABLE

exit $((failures > 0))

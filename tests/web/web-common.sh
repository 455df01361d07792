# Common parts of the web view's scripts, sourced after e2e-common.sh:
#   web_begin AGENT TOOL...   like e2e_begin; what start_agent starts is
#                             ended at exit
#   web_ini FILE LINES...     an INI file whose targets are given by their
#                             lines ("Adresse=…\r\nBezeichnung=…"), checked
#                             every second, logs beside it
#   start_agent INI           the agent on a free loopback port: sets
#                             agent_pid, port and base (http://127.0.0.1:PORT)
#   stop_agent                SIGTERM and the exit status

web_pids=()
web_begin() {
  e2e_begin "$@"
  trap 'for p in "${web_pids[@]}"; do kill "$p" 2>/dev/null || true; done
        wait 2>/dev/null || true; rm -rf "$work"' EXIT
}

web_ini() {
  local file=$1 i=0
  shift
  mkdir -p "$(dirname "$file")"
  {
    printf '%s\r\n' '[Ueberwachung]' 'IntervallSek=1' 'TimeoutMs=500' 'AusfallNach=2' \
      'WarnungAbMs=50' '[Protokoll]' "Ordner=$work/logs" '[Ziele]' "Anzahl=$#"
    for target in "$@"; do
      i=$((i + 1))
      printf '[Ziel.%d]\r\n%b\r\n' "$i" "$target"
    done
  } >"$file"
}

start_agent() {
  XDG_CONFIG_HOME=$work/cfg XDG_STATE_HOME=$work/state \
    "$bin" --config "$1" --listen 127.0.0.1:0 2>"$work/agent.err" &
  agent_pid=$!
  web_pids+=("$agent_pid")
  port=""
  local i
  for i in $(seq 1 150); do
    port=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/metrics' "$work/agent.err" |
      head -1 | sed -E 's#.*:([0-9]+)/metrics#\1#') || true
    [ -n "$port" ] && break
    kill -0 "$agent_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] || { cat "$work/agent.err"; return 1; }
  base=http://127.0.0.1:$port
}

stop_agent() {
  kill -TERM "$agent_pid"
  wait "$agent_pid"
}

# A loopback TCP port nobody listens on (a refused check, an outage).
closed_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

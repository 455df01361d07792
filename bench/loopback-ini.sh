# Sourced by the bench scripts (soak.sh, memory-profile.sh).
# write_loopback_ini FILE TARGETS LOGDIR: an INI with TARGETS loopback ICMP
# targets (127.0.x.y) at 1 s, auto-start and raw data on, logs in LOGDIR.
write_loopback_ini() {
  local file=$1 targets=$2 logs=$3 i
  mkdir -p "$(dirname "$file")"
  {
    printf '%s\r\n' '[Ueberwachung]' 'IntervallSek=1' 'TimeoutMs=1000' 'Autostart=1' \
      '[Benachrichtigung]' 'Signalton=0' '[Protokoll]' 'Rohdaten=1' "Ordner=$logs" \
      '[Darstellung]' 'Skin=Dunkel' '[Ziele]' "Anzahl=$targets"
    for i in $(seq 1 "$targets"); do
      printf '[Ziel.%d]\r\nAdresse=127.0.%d.%d\r\n' "$i" $(((i - 1) / 250)) $(((i - 1) % 250 + 1))
    done
  } >"$file"
}

#!/usr/bin/env bash
# Set-up, build, run and test of KP-Zentrovia on Debian 12.
#   ./build.sh run    install what is missing, build, start the program
#   ./build.sh test   install what is missing, build, run all tests (CTest)
#   ./build.sh bench  install what is missing, build, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(qt6-base-dev cmake ninja-build g++ libgtest-dev libbenchmark-dev
          xvfb xauth xdotool x11-utils imagemagick nftables iproute2
          netcat-openbsd qt6-translations-l10n
          qt6-httpserver-dev qt6-websockets-dev prometheus
          dbus dunst trayer)
BUILD_DIR=${BUILD_DIR:-build}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" --parallel
}

mode=${1:-}
case "$mode" in
  run)
    install_missing
    build
    shift
    exec "$BUILD_DIR/app/kp-zentrovia" "$@"
    ;;
  test)
    install_missing
    build
    ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
    ;;
  bench)
    install_missing
    build
    shift
    exec bench/run-all.sh "$BUILD_DIR" "$@"
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac

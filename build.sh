#!/usr/bin/env bash
# Set-up, build, run and test of KP-Zentrovia on Debian 12.
#   ./build.sh run    install what the program needs, build it, start it
#   ./build.sh test   install that and the test tools, build, run all tests
#                     (CTest)
#   ./build.sh bench  install as for test, build, run the benchmarks
#   ./build.sh fuzz [SECONDS]  build the fuzz targets (clang, libFuzzer) and
#                     run each for SECONDS (default 60)
#   ./build.sh sanitize  all tests under AddressSanitizer and
#                     UndefinedBehaviorSanitizer, the probe, engine and session
#                     tests under ThreadSanitizer
#   ./build.sh packages MODE  the Debian packages MODE installs, one a line
set -euo pipefail

# What the program needs to build and run, one package a line.
RUN_PACKAGES=(
  cmake
  g++
  golang-github-prometheus-client-model-dev
  libprotobuf-dev
  libsystemd-dev
  ninja-build
  protobuf-compiler
  qt6-base-dev
  qt6-translations-l10n
  zlib1g-dev
)
# What the tests and benchmarks need besides. Tests start the services they
# use themselves (Prometheus on loopback, a D-Bus session, dunst).
TEST_PACKAGES=(
  at-spi2-core
  chromium
  curl
  dbus
  dnsmasq-base
  dunst
  faketime
  imagemagick
  iproute2
  libbenchmark-dev
  libgtest-dev
  mtr-tiny
  netcat-openbsd
  nftables
  prometheus
  python3
  python3-pyatspi
  traceroute
  trayer
  vde-switch
  vde-wirefilter
  x11-utils
  xauth
  xdotool
  xvfb
)
# The checking builds (fuzz, sanitize) need clang and its run-time libraries.
CHECK_PACKAGES=(
  clang-14
  libclang-rt-14-dev
)
BUILD_DIR=${BUILD_DIR:-build}
# BUILD_JOBS limits the parallel jobs of every build, TEST_JOBS those of the
# sanitizer runs' tests, on a shared machine.
# invoke-rc.d and deb-systemd-invoke ask this program before they start a
# service; 101 means "not now".
POLICY_RC_D=/usr/sbin/policy-rc.d

# The packages a mode installs, one a line.
mode_packages() {
  case "$1" in
    run) printf '%s\n' "${RUN_PACKAGES[@]}" ;;
    test | bench) printf '%s\n' "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ;;
    fuzz) printf '%s\n' "${RUN_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" ;;
    sanitize)
      printf '%s\n' "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${CHECK_PACKAGES[@]}"
      ;;
    *) return 2 ;;
  esac
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Every service the machine starts at boot, one a line: "systemd UNIT" for
# the links of systemd's targets, "sysv NAME" for the start links of the
# init scripts.
enabled_services() {
  {
    find /etc/systemd/system -mindepth 2 -maxdepth 2 -type l \
      \( -path '*.wants/*' -o -path '*.requires/*' \) -printf 'systemd %f\n'
    find /etc/rc2.d /etc/rc3.d /etc/rc4.d /etc/rc5.d -name 'S*' \
      -printf '%f\n' | sed -E 's/^S[0-9]*/sysv /'
  } 2>/dev/null | sort -u
}

running_units() {
  [ -d /run/systemd/system ] || return 0
  systemctl list-units --type=service --state=active --no-legend --plain |
    awk '{ print $1 }' | sort -u
}

# Disables (and stops, when it started) a service that an installation
# enabled; Kind and Name as enabled_services gives them, Before the units
# that ran before it.
undo_service() {
  local kind=$1 name=$2 before=$3
  echo "Leaving $name disabled, as it was before the installation"
  if [ "$kind" = systemd ]; then
    if command -v systemctl >/dev/null; then
      as_root systemctl disable --quiet "$name" || true
    else
      as_root deb-systemd-helper disable "$name" || true
    fi
    if [ -d /run/systemd/system ] && ! grep -qxF "$name" <<<"$before" &&
      systemctl --quiet is-active "$name"; then
      as_root systemctl stop "$name" || true
    fi
  else
    as_root update-rc.d "$name" disable >/dev/null || true
    if [ ! -d /run/systemd/system ] && as_root service "$name" status >/dev/null 2>&1; then
      as_root service "$name" stop || true
    fi
  fi
}

remove_own_policy() {
  if [ -f "$POLICY_RC_D" ] && grep -q '^# build.sh:' "$POLICY_RC_D"; then
    as_root rm -f "$POLICY_RC_D"
  fi
}

# Runs a command that installs packages without leaving a new service
# running or enabled: Debian starts and enables the services of what it
# installs (the prometheus package a server on port 9090 of every address),
# and the tests want none of them. While it runs, a policy-rc.d refuses every
# start (unless the machine has a policy of its own); afterwards what it
# enabled is disabled again, and stopped if it still ran.
without_new_services() {
  local enabled_before running_before own_policy=0 status=0 exit_trap
  enabled_before=$(enabled_services)
  running_before=$(running_units)
  exit_trap=$(trap -p EXIT)
  if [ ! -e "$POLICY_RC_D" ]; then
    trap remove_own_policy EXIT
    printf '#!/bin/sh\n# build.sh: no service starts while it installs packages.\nexit 101\n' |
      as_root tee "$POLICY_RC_D" >/dev/null
    as_root chmod 755 "$POLICY_RC_D"
    own_policy=1
  fi
  "$@" || status=$?
  if [ "$own_policy" -eq 1 ]; then
    remove_own_policy
    if [ -n "$exit_trap" ]; then eval "$exit_trap"; else trap - EXIT; fi
  fi
  local kind name
  while read -r kind name; do
    [ -n "$name" ] && undo_service "$kind" "$name" "$running_before"
  done < <(comm -13 <(printf '%s\n' "$enabled_before") <(enabled_services))
  return "$status"
}

apt_install() {
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@"
}

# Installs the packages of a mode that are missing.
install_missing() {
  local missing=() p
  while read -r p; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done < <(mode_packages "$1")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  without_new_services apt_install "${missing[@]}"
}

# With the tests and benchmarks (ON) or the program alone (OFF), which
# builds without the test packages; further CMake options after the first.
configure() {
  local with_tests=$1
  shift
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZENTROVIA_BUILD_TESTS="$with_tests" -DZENTROVIA_BUILD_BENCH="$with_tests" "$@"
}

build() {
  configure "$1"
  cmake --build "$BUILD_DIR" --parallel ${BUILD_JOBS:-}
}

# A clang build of its own folder with the given sanitizers; further CMake
# options after the first two arguments.
checking_build() {
  local dir=$1 sanitizers=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 \
    -DZENTROVIA_SANITIZE="$sanitizers" -DZENTROVIA_BUILD_BENCH=OFF "$@"
}

fuzz() {
  local seconds=${1:-60} dir=${FUZZ_BUILD_DIR:-build-fuzz}
  checking_build "$dir" address,undefined -DZENTROVIA_BUILD_TESTS=OFF \
    -DZENTROVIA_BUILD_FUZZ=ON
  cmake --build "$dir" --parallel ${BUILD_JOBS:-} --target fuzzers
  fuzz/run.sh "$dir" "$seconds"
}

# Reports of a sanitizer end the test with a failure; the suppression files
# name only faults inside system libraries, each with its reason. The
# engine's throughput test is left out of both runs: 2000 probes sent within
# each 500 ms cycle is a bound for the real program, not for one built two
# (ASan) or ten (TSan) times slower. The agent's memory bound under attack
# is left out of the ASan run: its quarantine keeps freed pages resident, so
# the bound measures the sanitizer, not the agent.
sanitize() {
  local asan=${ASAN_BUILD_DIR:-build-asan} tsan=${TSAN_BUILD_DIR:-build-tsan}
  local supp=$PWD/tools/sanitizers
  local throughput=MonitorEngine.SilentTargetsDoNotSlowDownTheOthers
  local memory_bound=AgentHttp.PrometheusScrapesThroughEveryAttackAndMemoryStaysBounded
  # libfaketime's wrappers and AddressSanitizer's interceptors start each
  # other up; under load the agent can stall before main.
  local fake_clock=AgentClockSteps.OutageTimeGoesOnThroughStepsOfTheWallClock
  checking_build "$asan" address,undefined
  cmake --build "$asan" --parallel ${BUILD_JOBS:-}
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" --output-on-failure --parallel "${TEST_JOBS:-$(nproc)}" \
    --exclude-regex "^($throughput|$memory_bound|$fake_clock)\$"

  # The tests with threads: probes, engine and the session with its probe
  # sources (the window's tests would only measure Qt's uninstrumented
  # widgets).
  local tsan_tests="Icmp*:ProbeLoop*:TcpProbe.*:ResolveAddress.*:PendingLookUp.*"
  tsan_tests+=":RouteProbeNetns.*:RunParallel.*:MonitorEngine.*:Session*"
  tsan_tests+=":TargetList.*:Demo*:OwnConnection*:ReferenceTargets.*"
  tsan_tests+="-$throughput"
  checking_build "$tsan" thread
  cmake --build "$tsan" --parallel ${BUILD_JOBS:-} --target zentrovia_core_tests
  # Probe tests fork a child that enters a namespace or drops root and then
  # starts threads, which ThreadSanitizer refuses by default.
  TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0" \
    "$tsan/tests/zentrovia_core_tests" --gtest_filter="$tsan_tests"
}

main() {
  cd "$(dirname "${BASH_SOURCE[0]}")"
  local mode=${1:-}
  case "$mode" in
    run)
      install_missing run
      build OFF
      shift
      exec "$BUILD_DIR/app/kp-zentrovia" "$@"
      ;;
    test)
      install_missing test
      build ON
      ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
      ;;
    bench)
      install_missing bench
      build ON
      shift
      exec bench/run-all.sh "$BUILD_DIR" "$@"
      ;;
    fuzz)
      install_missing fuzz
      shift
      fuzz "$@"
      ;;
    sanitize)
      install_missing sanitize
      sanitize
      ;;
    packages)
      mode_packages "${2:-}" || usage
      ;;
    *) usage ;;
  esac
}

usage() {
  echo "usage: $0 run|test|bench|fuzz [SECONDS]|sanitize|packages MODE" >&2
  exit 2
}

# Sourced (by the tests), it only defines its functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi

#!/usr/bin/env bash
# Set-up, build, run and test of KP-Zentrovia on Debian 12.
#   ./build.sh run    install what is missing, build, start the program
#   ./build.sh test   install what is missing, build, run all tests (CTest)
#   ./build.sh bench  install what is missing, build, run the benchmarks
#   ./build.sh fuzz [SECONDS]  build the fuzz targets (clang, libFuzzer) and
#                     run each for SECONDS (default 60)
#   ./build.sh sanitize  all tests under AddressSanitizer and
#                     UndefinedBehaviorSanitizer, the probe, engine and session
#                     tests under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(qt6-base-dev cmake ninja-build g++ libgtest-dev libbenchmark-dev
          xvfb xauth xdotool x11-utils imagemagick nftables iproute2
          netcat-openbsd qt6-translations-l10n
          qt6-httpserver-dev qt6-websockets-dev prometheus
          dbus dunst trayer vde-switch vde-wirefilter)
# The checking builds (fuzz, sanitize) need clang and its run-time libraries;
# BUILD_JOBS and TEST_JOBS limit their parallel jobs on a shared machine.
CHECK_PACKAGES=(clang-14 libclang-rt-14-dev)
BUILD_DIR=${BUILD_DIR:-build}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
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
# (ASan) or ten (TSan) times slower.
sanitize() {
  local asan=${ASAN_BUILD_DIR:-build-asan} tsan=${TSAN_BUILD_DIR:-build-tsan}
  local supp=$PWD/tools/sanitizers
  local throughput=MonitorEngine.SilentTargetsDoNotSlowDownTheOthers
  checking_build "$asan" address,undefined
  cmake --build "$asan" --parallel ${BUILD_JOBS:-}
  ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$asan" --output-on-failure --parallel "${TEST_JOBS:-$(nproc)}" \
    --exclude-regex "^$throughput\$"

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
  fuzz)
    install_missing "${CHECK_PACKAGES[@]}"
    shift
    fuzz "$@"
    ;;
  sanitize)
    install_missing "${CHECK_PACKAGES[@]}"
    sanitize
    ;;
  *)
    echo "usage: $0 run|test|bench|fuzz [SECONDS]|sanitize" >&2
    exit 2
    ;;
esac

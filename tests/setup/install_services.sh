#!/usr/bin/env bash
# "./build.sh test" installs the test tools without leaving a service
# running or enabled that was not so before. A package of the test's own
# carries a service as Debian's packages do (an init script and a systemd
# unit, enabled and started by its postinst the way debhelper writes it) and
# is installed through build.sh's guard, once on this machine as it is and
# once on a view of it without a policy-rc.d (as a fresh Debian 12 is: an
# overlay of /usr/sbin in a mount namespace of the test's own); then the
# real install step of "test" must leave no new Prometheus behind. Where no
# init system runs (a container), invoke-rc.d refuses starts by itself, so
# that there the policy is checked by asking it, as invoke-rc.d and
# deb-systemd-invoke do.
# Usage: install_services.sh SOURCE_DIR; exit 77 = skipped.
set -euo pipefail
source_dir=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e-common.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package needs root"
  exit 77
fi
for tool in apt-get dpkg-deb update-rc.d deb-systemd-helper ss pgrep; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
# Called again by itself inside the mount namespace: the package is built.
if [ "${2-}" = --without-policy ]; then
  work=$3
  name=$4
else
  work=$(mktemp -d)
  name=zentrovia-svc-test-$$
fi
stop_service() {
  pkill -f -- "--zentrovia-marker=$name" 2>/dev/null || true
  rm -f "/run/$name.started"
}
cleanup() {
  dpkg --purge "$name" >/dev/null 2>&1 || true
  stop_service
  rm -rf "$work"
}

# --- a package with a service ------------------------------------------------
build_package() {
pkg=$work/pkg
mkdir -p "$pkg/DEBIAN" "$pkg/etc/init.d" "$pkg/lib/systemd/system"
cat >"$pkg/DEBIAN/control" <<CONTROL
Package: $name
Version: 1.0
Architecture: all
Maintainer: KP-Zentrovia tests <tests@example.com>
Description: service that a test installs and purges again
CONTROL
cat >"$pkg/etc/init.d/$name" <<INIT
#!/bin/sh
### BEGIN INIT INFO
# Provides:          $name
# Required-Start:    \$remote_fs
# Required-Stop:     \$remote_fs
# Default-Start:     2 3 4 5
# Default-Stop:      0 1 6
# Short-Description: test service
### END INIT INFO
case "\$1" in
  start) touch /run/$name.started
         setsid sleep 600 --zentrovia-marker=$name >/dev/null 2>&1 & ;;
  stop) pkill -f -- "--zentrovia-marker=$name" || true ;;
  status) [ -e /run/$name.started ] ;;
esac
INIT
chmod 755 "$pkg/etc/init.d/$name"
cat >"$pkg/lib/systemd/system/$name.service" <<UNIT
[Service]
ExecStart=/bin/sh /etc/init.d/$name start
Type=forking
[Install]
WantedBy=multi-user.target
UNIT
cat >"$pkg/DEBIAN/postinst" <<POSTINST
#!/bin/sh
set -e
if [ "\$1" = configure ]; then
  update-rc.d $name defaults >/dev/null
  if [ -z "\$2" ]; then _dh_action=start; else _dh_action=restart; fi
  invoke-rc.d --skip-systemd-native $name \$_dh_action || exit 1
  deb-systemd-helper unmask $name.service >/dev/null || true
  if deb-systemd-helper --quiet was-enabled $name.service; then
    deb-systemd-helper enable $name.service >/dev/null || true
  fi
  if [ -d /run/systemd/system ]; then
    systemctl --system daemon-reload >/dev/null || true
    deb-systemd-invoke \$_dh_action $name.service >/dev/null || true
  fi
fi
POSTINST
cat >"$pkg/DEBIAN/postrm" <<POSTRM
#!/bin/sh
set -e
if [ "\$1" = purge ]; then
  update-rc.d $name remove >/dev/null
  deb-systemd-helper purge $name.service >/dev/null || true
fi
POSTRM
chmod 755 "$pkg/DEBIAN/postinst" "$pkg/DEBIAN/postrm"
dpkg-deb --root-owner-group -b "$pkg" "$work/$name.deb" >/dev/null
}

source "$source_dir/build.sh"

# Whatever the service's postinst did is undone.
enabled() { enabled_services | grep -qE "^(systemd $name\.service|sysv $name)\$"; }
started() { [ -e "/run/$name.started" ] || pgrep -f -- "--zentrovia-marker=$name" >/dev/null; }
installed() { dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; }
install_package() {
  without_new_services apt-get install -y -q -o DPkg::Lock::Timeout=120 \
    "$work/$name.deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; return 1; }
}
check_installation() {
  local where=$1 policy_before
  policy_before=$(cat "$POLICY_RC_D" 2>/dev/null || echo absent)
  check "$where: the package with a service installs" install_package
  check "$where: it is installed" installed
  check "$where: its service is not enabled" eval '! enabled'
  check "$where: its service did not start" eval '! started'
  check "$where: policy-rc.d is as it was before" \
    test "$(cat "$POLICY_RC_D" 2>/dev/null || echo absent)" = "$policy_before"
  dpkg --purge "$name" >/dev/null
  stop_service
}

if [ "${2-}" = --without-policy ]; then
  # Writes land in a folder of the test's own; the machine's policy-rc.d
  # is hidden by a whiteout.
  mkdir -p "$work/sbin-upper" "$work/sbin-work"
  mknod "$work/sbin-upper/policy-rc.d" c 0 0
  mount -t overlay overlay -o \
    "lowerdir=/usr/sbin,upperdir=$work/sbin-upper,workdir=$work/sbin-work" /usr/sbin
  check "there is no policy-rc.d" test ! -e "$POLICY_RC_D"
  check_installation "without a policy-rc.d"
  exit $((failures > 0))
fi

build_package
trap cleanup EXIT
check_installation "on this machine"
if command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
  check "and on a machine without a policy-rc.d" \
    unshare -m --propagation private bash "$0" "$source_dir" --without-policy "$work" "$name"
else
  echo "SKIP: no mount namespace (unshare -m) for a machine without a policy-rc.d"
fi

# Without a policy of the machine's, the guard's own refuses every start
# while the command runs and is gone afterwards.
POLICY_RC_D=$work/policy-rc.d
refused_while_running() {
  without_new_services sh -c '"$0" any-service start; [ $? -eq 101 ]' "$POLICY_RC_D"
}
check "the guard's policy-rc.d refuses starts while it runs" refused_while_running
check "the guard's policy-rc.d is removed afterwards" test ! -e "$POLICY_RC_D"
failing_command_keeps_status() {
  local status=0
  without_new_services false || status=$?
  [ "$status" -eq 1 ] && [ ! -e "$POLICY_RC_D" ]
}
check "a failing install keeps its status and removes the policy" failing_command_keeps_status
check "the caller's exit trap is back" eval '[[ $(trap -p EXIT) == *cleanup* ]]'
POLICY_RC_D=/usr/sbin/policy-rc.d

# The install step of "./build.sh test" (nothing to do where everything is
# installed): no Prometheus process or listener on :9090 that was not there.
prometheus_state() {
  { pgrep -x prometheus || true; ss -ltnH 'sport = :9090' || true; } | sort
}
before=$(prometheus_state)
check "the install step of 'test' succeeds" install_missing test
check "no new Prometheus runs or listens on :9090" test "$(prometheus_state)" = "$before"

exit $((failures > 0))

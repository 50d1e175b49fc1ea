#!/usr/bin/env bash
# The Debian package as a user gets it, in a clean Debian 12 root (base system, git and sudo
# only; scripts/debian-root), one step per ctest test:
#   install DEB  apt installs the package with its dependencies; tdsodbc is told not to register
#                its driver, so the package's own postinst must; the files are where menus look
#   run          the installed acctcheck under Xvfb against the installed stand-in, driven as a
#                user would (tests/e2e/user_run.py)
#   remove       apt removes it; the driver registration the package made goes with it
# Exits 77 (skipped) where a root cannot be made: not root, or no debootstrap.
set -euo pipefail
step=$1 source_dir=$2 work=$3
shift 3
debian_root=$source_dir/scripts/debian-root
root=$work/root

skip() { echo "skipped: $*"; exit 77; }
# Installing downloads into the package cache kept between runs; removing needs no cache.
inside() { "$debian_root" run --apt-cache package-install "$root" /bin/sh -ec "$1"; }
inside_uncached() { "$debian_root" run "$root" /bin/sh -ec "$1"; }
# apt waits for a lock another apt run holds (its default is to fail at once without a terminal).
apt_get='apt-get -o DPkg::Lock::Timeout=600'

case $step in
  install)
    deb=$1
    [ "$(id -u)" -eq 0 ] || skip "a clean root needs root"
    command -v debootstrap >/dev/null || skip "debootstrap is not installed"
    [ ! -d "$root" ] || "$debian_root" remove "$root"
    "$debian_root" create "$root"
    cp "$deb" "$root/tmp/acctcheck.deb"
    mkdir -p "$root/e2e"
    cp "$source_dir/tests/e2e/fixture.sql" "$root/e2e/"
    inside '
      export DEBIAN_FRONTEND=noninteractive
      echo "tdsodbc freetds/addtoodbc boolean false" | debconf-set-selections
      '"$apt_get"' update -qq
      '"$apt_get"' install -y -qq --no-install-recommends /tmp/acctcheck.deb >/dev/null
      odbcinst -q -d -n FreeTDS
      test -f /var/lib/acctcheck/registered-freetds
      test -x /usr/bin/acctcheck && test -x /usr/bin/acctcheck-devserver
      grep -qx "Name\[zh_CN\]=P8建立年度帐检测工具" /usr/share/applications/acctcheck.desktop
      grep -qx "Icon=acctcheck" /usr/share/applications/acctcheck.desktop
      test -s /usr/share/icons/hicolor/64x64/apps/acctcheck.png
      ls /usr/share/qt6/translations/qtbase_zh_CN.qm
      echo "installed; FreeTDS registered by the package"'
    ;;
  run)
    [ -x "$root/usr/bin/acctcheck" ] || skip "the package is not installed in $root"
    # A desktop session has a UTF-8 locale; the root has no other than C.UTF-8.
    export LANG=C.UTF-8
    exec /usr/bin/python3 "$source_dir/tests/e2e/user_run.py" /usr/bin /e2e "$work" \
      "$debian_root" run --x11 --env LANG --env MSSQL_SA_PASSWORD "$root"
    ;;
  remove)
    [ -x "$root/usr/bin/acctcheck" ] || skip "the package is not installed in $root"
    inside_uncached '
      export DEBIAN_FRONTEND=noninteractive
      '"$apt_get"' remove -y -qq acctcheck >/dev/null
      test ! -e /usr/bin/acctcheck
      if odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then echo "FreeTDS is still registered"; exit 1; fi
      echo "removed; its driver registration with it"'
    "$debian_root" remove "$root"
    ;;
  *) echo "usage: package_test.sh install DEB | run | remove  (SOURCE_DIR WORK_DIR first)" >&2; exit 2 ;;
esac

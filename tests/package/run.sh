#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this
# machine and checks the installed system with no build folder on any path
# (test_installed.py). Needs root. The package is purged at the end whatever
# the outcome, so the machine is left as it was.
#   tests/package/run.sh [build folder]    (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$("$root/scripts/package.sh" "${1:-$root/build}")

lintian --fail-on error "$deb"

# One installed copy at a time on this machine, whoever's checkout runs it.
mkdir -p /run/lock
exec 9>/run/lock/scanhost-package-test.lock
flock -w 900 9

purge() {
  for _ in $(seq 60); do
    dpkg-query -W scanhost >/dev/null 2>&1 || return 0
    dpkg --purge scanhost >/dev/null 2>&1 && return 0
    sleep 2  # another dpkg run holds the lock
  done
  echo "scanhost could not be purged: run dpkg --purge scanhost" >&2
}
trap purge EXIT
trap 'exit 1' INT TERM HUP
purge  # a run killed hard may have left it

# No build folder on any path: a clean environment from a folder outside the checkout.
cd /
env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 SCANHOST_DEB="$deb" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider -o cache_dir=/dev/null \
  --rootdir "$root/tests/package" "$root/tests/package/test_installed.py"

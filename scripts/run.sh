#!/usr/bin/env bash
# Installs what is missing, builds, and runs scanhost in the foreground with its
# configuration, documents and temporary folders under run/ in the checkout.
# Ctrl-C stops it cleanly.
#   scripts/run.sh          the virtual scanner
#   scripts/run.sh --sane   the real scanners the system's SANE reaches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for a in "$@"; do
  case "$a" in
    --sane) export SCANHOST_DRIVER=sane ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" --service)
export SCANHOST_CONFIG_DIR=${SCANHOST_CONFIG_DIR:-$root/run/config}
export SCANHOST_DOCUMENTS_DIR=${SCANHOST_DOCUMENTS_DIR:-$root/run/documents}
export TMPDIR=${TMPDIR:-$root/run/tmp}
export SCANHOST_LOG_STDERR=${SCANHOST_LOG_STDERR:-1}
export SCANHOST_VSCANNER_CONTROL=${SCANHOST_VSCANNER_CONTROL:-$root/run/vscanner.sock}
mkdir -p "$SCANHOST_CONFIG_DIR" "$SCANHOST_DOCUMENTS_DIR" "$TMPDIR"
echo "scanhost: config in $SCANHOST_CONFIG_DIR, documents in $SCANHOST_DOCUMENTS_DIR"
if [ "${SCANHOST_DRIVER:-virtual}" = sane ]; then
  echo "scanner driver: the system's SANE (scanimage -L lists what it finds)"
else
  echo "virtual scanner control channel: $SCANHOST_VSCANNER_CONTROL"
fi
echo "scanning app: http://127.0.0.1:38999/ (the port of config2.ini [connect] port, if set)"
exec "$dir/service/scanhost"

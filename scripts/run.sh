#!/usr/bin/env bash
# Installs what is missing, builds, and runs scanhost in the foreground with its
# configuration, documents and temporary folders under run/ in the checkout.
# Ctrl-C stops it cleanly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" --service)
export SCANHOST_CONFIG_DIR=${SCANHOST_CONFIG_DIR:-$root/run/config}
export SCANHOST_DOCUMENTS_DIR=${SCANHOST_DOCUMENTS_DIR:-$root/run/documents}
export TMPDIR=${TMPDIR:-$root/run/tmp}
export SCANHOST_LOG_STDERR=${SCANHOST_LOG_STDERR:-1}
export SCANHOST_VSCANNER_CONTROL=${SCANHOST_VSCANNER_CONTROL:-$root/run/vscanner.sock}
mkdir -p "$SCANHOST_CONFIG_DIR" "$SCANHOST_DOCUMENTS_DIR" "$TMPDIR"
echo "scanhost: config in $SCANHOST_CONFIG_DIR, documents in $SCANHOST_DOCUMENTS_DIR"
echo "virtual scanner control channel: $SCANHOST_VSCANNER_CONTROL"
exec "$dir/service/scanhost"

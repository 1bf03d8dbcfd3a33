#!/usr/bin/env bash
# Installs the node packages of the tests that run node (tests/browser: the
# browser driver; tests/socketio: a socket.io client) from their committed
# lockfiles. The browser itself is Debian's chromium (scripts/install-deps.sh);
# nothing downloads a browser of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
fi
for dir in "$root/tests/browser" "$root/tests/socketio"; do
  # npm ci only when the lockfile changed since the last install.
  stamp="$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund >&2
  fi
done

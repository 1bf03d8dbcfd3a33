#!/usr/bin/env bash
# Builds the Debian package from the normal build folder, configured for the
# /usr prefix; prints the path of the .deb.
#   scripts/package.sh [build folder]    (default build/)
# Build output goes to stderr; stdout carries only the package path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr >&2
cmake --build "$dir" --target installables -j"$(nproc)" >&2
rm -f "$dir"/package/scanhost_*.deb
(cd "$dir" && cpack --config CPackConfig.cmake >&2)
ls "$dir"/package/scanhost_*.deb

#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh [--sanitize] [--fuzz] [--service]   (--service: only scanhost and what it loads)
# Build output goes to stderr; stdout carries only the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
target=all
for a in "$@"; do
  case "$a" in
    --sanitize) dir="$root/build-asan"; args+=(-DSCANHOST_SANITIZE=ON -DSCANHOST_BENCH=OFF) ;;
    --fuzz) dir="$root/build-fuzz"; target=fuzzers
            args+=(-DSCANHOST_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    --service) target=scanhost ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done
cmake -S "$root" -B "$dir" "${args[@]}" >&2
cmake --build "$dir" --target "$target" -j"$(nproc)" >&2
echo "$dir"

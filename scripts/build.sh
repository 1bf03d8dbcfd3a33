#!/usr/bin/env bash
# Configures and builds one build directory.
#   scripts/build.sh [--sanitize] [--tsan] [--fuzz] [--service]   (--service: only scanhost and what it loads)
# --tsan builds only what the thread-race tests run: scanhost, the backend, the
# driver and their unit tests.
# Build output goes to stderr; stdout carries only the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build"
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=(all)
for a in "$@"; do
  case "$a" in
    --sanitize) dir="$root/build-asan"; args+=(-DSCANHOST_SANITIZE=ON -DSCANHOST_BENCH=OFF) ;;
    --tsan) dir="$root/build-tsan"; args+=(-DSCANHOST_TSAN=ON -DSCANHOST_BENCH=OFF)
            targets=(scanhost sane-jzsane scanner base_tests scanner_tests sane_tests sane_driver_tests) ;;
    --fuzz) dir="$root/build-fuzz"; targets=(fuzzers)
            args+=(-DSCANHOST_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    --service) targets=(scanhost) ;;
    *) echo "unknown option $a" >&2; exit 2 ;;
  esac
done
cmake -S "$root" -B "$dir" "${args[@]}" >&2
cmake --build "$dir" --target "${targets[@]}" -j"$(nproc)" >&2
echo "$dir"

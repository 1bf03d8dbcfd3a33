#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) starting from its seed corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" --fuzz)
seconds=${FUZZ_SECONDS:-30}
# The same leak suppressions as the test runs: fontconfig's process-lifetime
# cache is loaded by the page rendering some commands reach.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}
shopt -s nullglob
for fuzzer in "$dir"/fuzzers/*; do
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then cp -r "$root/tests/fuzz/corpus/$name/." "$work/"; fi
  echo "fuzzing $name for ${seconds}s"
  log="$work.log"
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$root/" "$work" > "$log" 2>&1; then
    # A finding: the whole report, not only its last lines.
    grep -v '^#[0-9]' "$log"
    rm -rf "$work" "$log"
    exit 1
  fi
  tail -n 3 "$log"
  rm -rf "$work" "$log"
done

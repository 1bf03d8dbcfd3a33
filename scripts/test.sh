#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests (CTest) and
# black-box tests (pytest against the real scanhost process).
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" "$@")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}
# Browser tests run once, in the normal build; the sanitizer build covers the C++.
select=()
if [[ " $* " == *" --sanitize "* ]]; then
  select=(-m "not browser")
else
  "$root/scripts/browser-deps.sh"
fi
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
SCANHOST_BUILD_DIR="$dir" /usr/bin/python3 -m pytest -q -p no:cacheprovider "${select[@]}" "$root/tests/e2e"

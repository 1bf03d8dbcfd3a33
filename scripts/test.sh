#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests (CTest) and
# black-box tests (pytest against the real scanhost process).
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   scripts/test.sh --tsan       ThreadSanitizer build in build-tsan/: the threaded unit tests
#                                and the scanning race tests only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" "$@")

if [ "${1:-}" = "--tsan" ]; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp}
  for program in tests/platform/base/base_tests tests/platform/scanner/scanner_tests \
                 tests/sane/sane_tests tests/sane/sane_driver_tests; do
    "$dir/$program" --gtest_brief=1
  done
  # scanhost reports races at exit through its exit status, which the fixture checks.
  SCANHOST_BUILD_DIR="$dir" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
    "$root/tests/e2e/test_scan_races.py"
  exit 0
fi

# intercept_tls_get_addr=0: the sanitizer runtime's own record of dynamic TLS
# misreads the blocks of the libraries the driver selector loads, and its leak
# check then crashes at exit ("Tracer caught signal 11") in whichever test
# program the memory layout happens to expose.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp}
# Browser and node client tests run once, in the normal build; the sanitizer
# build covers the C++.
select=()
if [[ " $* " == *" --sanitize "* ]]; then
  select=(-m "not browser and not node")
else
  "$root/scripts/browser-deps.sh"
fi
ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600
SCANHOST_BUILD_DIR="$dir" /usr/bin/python3 -m pytest -q -p no:cacheprovider "${select[@]}" "$root/tests/e2e"
# The JavaScript SDK against the real service: JavaScript, so the normal build only.
if [[ " $* " != *" --sanitize "* ]]; then
  SCANHOST_BUILD_DIR="$dir" node --test "$root/tests/web/"
fi
# The package is built from the normal build and installed on this machine for
# a short while, so it runs last and once.
if [ $# -eq 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    "$root/tests/package/run.sh" "$dir"
  else
    echo "SKIPPED tests/package: installing the package needs root" >&2
  fi
fi

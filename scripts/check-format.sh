#!/usr/bin/env bash
# Fails when clang-format would change any tracked C or C++ file.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

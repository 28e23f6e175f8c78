#!/usr/bin/env bash
# Sets up, builds the sanitizer configuration and runs every test.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup.sh"
cd "$top"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan "$@"

#!/usr/bin/env bash
# Sets up, builds the sanitizer configuration and runs every test, then runs
# each fuzz target briefly. Tests run under a virtual display (Xvfb) so that
# window and swap-chain tests have one.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup.sh"
cd "$top"
cmake --preset asan
cmake --build --preset asan
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset asan "$@"
bash tools/fuzz.sh

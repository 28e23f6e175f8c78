#!/usr/bin/env bash
# Sets up, builds (release) and runs pellix with the arguments given.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup.sh"
cmake --preset release -S "$top" >/dev/null
cmake --build --preset release --target pellix
exec "$top/build/release/src/app/pellix" "$@"

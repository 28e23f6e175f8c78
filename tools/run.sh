#!/usr/bin/env bash
# Sets up, builds (release) and runs pellix with the arguments given. Works from
# any folder: paths in the arguments are taken from the folder it was started
# in. Set-up and build output goes to standard error, so standard output holds
# only the command's own output.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
{
  "$top/tools/setup.sh"
  (cd "$top" && cmake --preset release >/dev/null && cmake --build --preset release --target pellix)
} >&2
exec "$top/build/release/src/app/pellix" "$@"

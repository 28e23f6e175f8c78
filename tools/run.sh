#!/usr/bin/env bash
# Sets up, builds (release) and runs pellix with the arguments given. Works from
# any folder: paths in the arguments are taken from the folder it was started
# in. Set-up and build output goes to standard error, so standard output holds
# only the command's own output. play keeps its settings, saves and crash
# reports in the checkout's local/ folder (made when missing), so that deleting
# build/ keeps them; a --settings or --save given here still wins.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
{
  "$top/tools/setup.sh"
  (cd "$top" && cmake --preset release >/dev/null && cmake --build --preset release --target pellix)
} >&2
mkdir -p "$top/local"
local_files=(--settings "$top/local/pellix.ini" --save "$top/local/pellix.sav")

# The command is the first word that is not the first "--disc" and its value;
# without one the program plays.
args=("$@")
at=-1
disc_taken=0
for ((i = 0; i < ${#args[@]}; i++)); do
  if ((!disc_taken)) && [[ ${args[i]} == --disc ]] && ((i + 1 < ${#args[@]})); then
    disc_taken=1
    ((i += 1))
    continue
  fi
  at=$i
  break
done
if ((at < 0)); then
  args+=(play "${local_files[@]}")
elif [[ ${args[at]} == play ]]; then
  args=("${args[@]:0:at+1}" "${local_files[@]}" "${args[@]:at+1}")
fi
exec "$top/build/release/src/app/pellix" "${args[@]}"

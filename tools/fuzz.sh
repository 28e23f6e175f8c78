#!/usr/bin/env bash
# Builds every libFuzzer target and runs each for a bounded time (FUZZ_SECONDS,
# default 20) from its seeds. Any crash fails the run. Before them, the program
# built the same way (clang, sanitizers) runs the commands that make a renderer.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
cmake --build --preset fuzz --target pellix
bash tools/renderer_commands.sh build/fuzz/src/app/pellix
seconds=${FUZZ_SECONDS:-20}
bin=build/fuzz/fuzz
[ -d "$bin" ] || exit 0
status=0
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=$(awk -v n="$name" '$1 == n { print $2 }' build/fuzz/fuzz-seeds.txt 2>/dev/null || true)
  echo "fuzz: $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 "$corpus" $seeds >"$corpus.log" 2>&1; then
    tail -n 40 "$corpus.log"
    echo "fuzz: $name FAILED"
    status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status

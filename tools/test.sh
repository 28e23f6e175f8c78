#!/usr/bin/env bash
# Sets up, builds the release configuration (what tools/run.sh builds) and the
# sanitizer configuration, runs every test, then runs each fuzz target briefly.
# Tests run under one virtual display (Xvfb) of their own so that window and
# swap-chain tests have one.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/tools/setup.sh"
cd "$top"
cmake --preset release
cmake --build --preset release
cmake --preset asan
cmake --build --preset asan

# Xvfb picks a free display number itself (-displayfd) and reports it once it
# accepts connections, so runs side by side never race for one display. Without
# -noreset it resets whenever its last client leaves and drops the connections
# made meanwhile: a test starting just after another one ended got no display.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  grep -q '^[0-9]' "$display_file" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "test.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '^[0-9]' "$display_file" || { echo "test.sh: Xvfb reported no display" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"
# Every result is counted. ctest's own output stays as it is; a run that
# fails does not stop the others, and the script ends with one line
# "N passed, N failed" (the form CI reads) and fails when anything failed.
passed=0
failed=0
count() { # runs, failures, exit status: a failed run without its report counts once
  local ran=$1 bad=$2
  if [ "$3" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; ran=$((ran + 1)); fi
  passed=$((passed + ran - bad))
  failed=$((failed + bad))
}
ctest() {
  local log rc summary
  log=$(mktemp)
  set +e
  command ctest "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  # ctest's summary: "96% tests passed, 2 tests failed out of 50".
  summary=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\2 \1/p' \
    "$log" | tail -n 1)
  count ${summary:-0 0} "$rc"
  rm -f "$log"
}
# Every test runs once: a GPU test that fails once is a failure.
ctest --preset asan -LE 'gfx|rhi' "$@"
ctest --preset asan -L 'gfx|rhi' "$@"
fuzz_log=$(mktemp)
set +e
bash tools/fuzz.sh 2>&1 | tee "$fuzz_log"
fuzz_status=${PIPESTATUS[0]}
set -e
count "$(grep -c '^fuzz: .* for [0-9]*s$' "$fuzz_log")" "$(grep -c '^fuzz: .* FAILED$' "$fuzz_log")" \
  "$fuzz_status"
rm -f "$fuzz_log"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# Runs a pellix program on the commands that make a renderer (zra1 and compose,
# on dumps of zeros) and fails when one of them fails. In a sanitizer build the
# leak check at the program's exit then runs over the GPU drivers' allocations,
# which tools/lsan.supp can name only while their libraries stay loaded.
# Usage: renderer_commands.sh PROGRAM; the sanitizers' options default to the
# test run's own.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export PELLIX_NO_UPDATE_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The Vulkan driver warns on standard error without a runtime folder.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
head -c 524288 /dev/zero >"$work/vram.bin"
head -c 288 /dev/zero >"$work/regs.bin"
head -c 4096 /dev/zero >"$work/cram.bin"
status=0
run() {
  if ! "$program" "$@" >"$work/out.txt" 2>&1; then
    cat "$work/out.txt" >&2
    echo "renderer_commands: pellix $1 failed" >&2
    status=1
  fi
}
run zra1 "$work/vram.bin" "$work/frame.bin"
run compose "$work/regs.bin" "$work/vram.bin" "$work/cram.bin" "$work/display.ppm" \
  --zra1 "$work/vram.bin"
exit $status

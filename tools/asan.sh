#!/usr/bin/env bash
# asan.sh [BUILD_DIR]: build the whole program with AddressSanitizer and
# UndefinedBehaviorSanitizer (default BUILD_DIR: build-asan in the repository),
# run it under its own Xvfb for about 8 seconds (several hundred frames), end it
# with Escape, and fail on a non-zero exit code or any sanitizer report.
#
# Leaks: LeakSanitizer stays on, with no suppressions. The boxes and the sphere
# are never released but stay reachable from the program's globals, which
# LeakSanitizer does not report. Mesa's DRI driver is unloaded when the display
# closes, and what its own globals pointed to then looks leaked from a module
# without a name; preloading the driver keeps it mapped until the leak check,
# so only real leaks are reported. Without the driver file the check is off.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-asan}
run_seconds=${ASAN_RUN_SECONDS:-8}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$(command -v gcc)" -DCMAKE_CXX_COMPILER="$(command -v g++)" \
  -DCUBEFIELD2_TESTS=OFF -DCUBEFIELD2_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target cubefield2

work=$(mktemp -d /tmp/asan-run.XXXXXX)
. "$repo/tests/support/xvfb.sh"
demo=
cleanup() {
  [ -n "${XVFB_PID:-}" ] && xdotool keyup Escape 2>/dev/null || true
  [ -n "$demo" ] && kill -KILL "$demo" 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 800x600x24 || { echo "asan.sh: no X server" >&2; exit 1; }

driver=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
preload=
leaks=0
if [ -f "$driver" ]; then
  # g++ links the sanitizer runtime dynamically; it must come first.
  preload="$(g++ -print-file-name=libasan.so) $driver"
  leaks=1
else
  echo "asan.sh: $driver not found, leak checking off" >&2
fi
export ASAN_OPTIONS="detect_leaks=$leaks:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
LD_PRELOAD=$preload "$build/cubefield2" >"$work/stdout" 2>"$work/stderr" &
demo=$!

# The window appears once the display is open; the frames start a second later.
if ! timeout 60 xdotool search --sync --onlyvisible --name cubefield2 >/dev/null; then
  echo "asan.sh: the demo's window did not appear" >&2
  cat "$work/stderr" >&2
  exit 1
fi
sleep "$run_seconds"
if ! kill -0 "$demo" 2>/dev/null; then
  echo "asan.sh: the demo ended before Escape" >&2
  cat "$work/stderr" >&2
  exit 1
fi

xdotool keydown Escape
code=0
for _ in $(seq 600); do  # up to 60 s
  kill -0 "$demo" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$demo" 2>/dev/null; then
  echo "asan.sh: the demo did not end after Escape" >&2
  exit 1
fi
wait "$demo" || code=$?
demo=
xdotool keyup Escape

status=0
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: .*Sanitizer' "$work/stderr"; then
  echo "asan.sh: sanitizer report:" >&2
  status=1
fi
if [ "$code" -ne 0 ]; then
  echo "asan.sh: the demo exited with code $code" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  cat "$work/stderr" >&2
  exit 1
fi
echo "asan.sh: ${run_seconds} s under AddressSanitizer and UndefinedBehaviorSanitizer, ended with Escape, no report"

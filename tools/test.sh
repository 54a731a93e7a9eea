#!/usr/bin/env bash
# test.sh: install what is missing, build, and run every test: the CTest suite
# (unit, command-stream, real-Mesa and end-to-end tests; each starts the X
# servers it needs), a short fuzzing run of the image loader, and the whole
# program built with AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero on any failure; the last line counts what passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" || exit 1

passed=0
failed=0
log=$(mktemp -d /tmp/cubefield2-test.XXXXXX)
trap 'rm -rf "$log"' EXIT

ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tee "$log/ctest"
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log/ctest" | tail -n 1)
if [ -n "$summary" ]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
  passed=$((total - bad))
  failed=$bad
else
  failed=$((failed + 1))  # ctest itself did not finish
fi

# A step outside CTest: its output goes to a log, shown only when it fails.
step() {
  local name=$1
  shift
  echo "test.sh: $name"
  if "$@" >"$log/$name" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "test.sh: $name FAILED:"
    tail -n 60 "$log/$name"
  fi
}
step fuzz bash tools/fuzz.sh 20000 -seed=1
step asan bash tools/asan.sh

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

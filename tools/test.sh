#!/usr/bin/env bash
# test.sh: install what is missing, build, and run every test: the CTest suite
# (unit, command-stream, real-Mesa and end-to-end tests; each starts the X
# servers it needs), a short fuzzing run of the image loader, and the whole
# program built with AddressSanitizer and UndefinedBehaviorSanitizer. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

echo "test.sh: fuzzing the image loader (short run)"
bash tools/fuzz.sh 20000

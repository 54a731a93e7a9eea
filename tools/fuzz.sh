#!/usr/bin/env bash
# fuzz.sh [RUNS [LIBFUZZER-FLAG...]]: build the image loader's libFuzzer target
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder, seed it from the image corpus, with a dictionary of PNG chunk types,
# and run it for RUNS inputs (default 20000; -1 runs until a flag stops it, as
# in a ten-minute run: tools/fuzz.sh -1 -max_total_time=600). Exits non-zero on
# any finding; the input that caused it is left in BUILD/fuzz-run/.
# FUZZ_BUILD_DIR names the build folder (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20000}
if [ $# -gt 0 ]; then shift; fi
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCUBEFIELD2_FUZZ=ON -DCUBEFIELD2_TESTS=ON -DCUBEFIELD2_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_pixmap corpus

# Seeds: every file of the corpus (not its directory entry, not the manifest).
out="$build/fuzz-run"
rm -rf "$out/seeds"
mkdir -p "$out/seeds" "$out/corpus"
find "$build/corpus" -maxdepth 1 -type f -name '*.png' -exec cp {} "$out/seeds/" \;

"$build/tests/fuzz/fuzz_pixmap" -runs="$runs" -dict=tests/fuzz/png.dict -artifact_prefix="$out/" "$@" "$out/corpus" "$out/seeds"

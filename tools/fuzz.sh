#!/usr/bin/env bash
# fuzz.sh [RUNS [LIBFUZZER-FLAG...]]: build the image loader's libFuzzer target
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# folder, replay every input that ever found a fault (tests/fuzz/regressions/)
# and every file of the image corpus, then fuzz, seeded from the corpus, with a
# dictionary of PNG chunk types, for RUNS inputs (default 20000).
#
# A run of RUNS inputs starts from the seeds alone, so with a fixed -seed it
# tries the same inputs every time (tools/test.sh runs `fuzz.sh 20000 -seed=1`).
# RUNS -1 runs until a flag stops it, with a random seed unless one is given,
# and keeps what it learns in BUILD/fuzz-run/corpus for the next such run, as
# in a ten-minute run: tools/fuzz.sh -1 -max_total_time=600.
#
# Exits non-zero on any finding; the input that caused it is left in
# BUILD/fuzz-run/. Once mended, it goes into tests/fuzz/regressions/.
# No input may make one allocation above 256 MB: one of the fuzzer's at most
# 4096 bytes can justify about 135 MB of pixels (deflate's 1032 : 1, then 1-bit
# grey to 32-bit RGBA), so a larger one fails at once instead of whenever the
# sum of them passes the RSS limit.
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
mkdir -p "$out/seeds"
find "$build/corpus" -maxdepth 1 -type f -name '*.png' -exec cp {} "$out/seeds/" \;

# Without address randomisation: libFuzzer keeps the values it sees compared in
# a table indexed by code addresses, so where libpng is loaded would change the
# inputs it tries, and a fixed -seed would not give the same run every time.
fuzzer=("$build/tests/fuzz/fuzz_pixmap" -malloc_limit_mb=256 -artifact_prefix="$out/")
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fuzzer=(setarch "$(uname -m)" -R "${fuzzer[@]}")
else
  echo "fuzz.sh: cannot turn address randomisation off; a fixed -seed may still vary" >&2
fi

# Each input once: a regression fails every run, not just the runs that reach it.
"${fuzzer[@]}" tests/fuzz/regressions/* "$out/seeds"/*

if [ "$runs" = -1 ]; then
  learned="$out/corpus"
  mkdir -p "$learned"
else
  learned="$out/fresh"
  rm -rf "$learned"
  mkdir -p "$learned"
fi
"${fuzzer[@]}" -runs="$runs" -dict=tests/fuzz/png.dict "$@" "$learned" "$out/seeds"

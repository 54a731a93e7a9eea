#!/usr/bin/env bash
# run.sh: build the benchmarks in Release and run all four, each X one under
# its own Xvfb at 800x600x24, then print a short table of the figures.
#   BUILD_DIR   build folder (default: build-bench beside the sources)
#   RUNS        start-ups to time (default 10)
# perf (Debian's linux-perf), when present, cross-checks the share of the frame
# spent in the program's own code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/deps.sh
build=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-10}
xvfb() { "$root/tests/support/with-xvfb" -screen 800x600x24 "$@"; }

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target benchmarks >/dev/null
bin=$build/bench
out=$(mktemp -d /tmp/cubefield2-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT

echo "== machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"

echo "== 1. Display's own CPU cost (recording GL library, recording off), median of 5"
"$bin/display_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.5 2>/dev/null | tee "$out/display" | grep -E '^(-|Benchmark|BM_.*_median)'
display_ns=$(awk '$1 == "BM_Display_median" {print $2}' "$out/display")
per_box_ns=$(awk '$1 == "BM_Display_median" {for (i = 1; i <= NF; ++i) if ($i ~ /^per_box=/) {sub(/per_box=/, "", $i); sub(/ns$/, "", $i); printf "%.1f", $i}}' "$out/display")
sphere_ns=$(awk '$1 == "BM_SphereGeometry_median" {print $2}' "$out/display")

echo "== 2. the whole frame on llvmpipe, 800 x 600, pacing off"
xvfb "$bin/frame_bench" 600 | tee "$out/frame"
frame_mean=$(awk '$1 == "frame" {print $3}' "$out/frame")
frame_median=$(awk '$1 == "frame" {print $5}' "$out/frame")
frame_p95=$(awk '$1 == "frame" {print $7}' "$out/frame")
share=$(awk -v ns="$display_ns" -v ms="$frame_mean" 'BEGIN {printf "%.2f", 100 * ns / 1e6 / ms}')
echo "Display's own CPU / frame time: $share %"
perf_share=
if command -v perf >/dev/null && perf record -q -e cpu-clock -o "$out/probe.perf" true >/dev/null 2>&1; then
  xvfb perf record -q -e cpu-clock -F 4000 -o "$out/frame.perf" "$bin/frame_bench" 600 >/dev/null 2>&1
  # Of the main thread's samples, those in the program's own code: the harness
  # binary (scene, models and platform are linked into it statically), and the
  # double sine and the dynamic_cast that Display calls in libm and libstdc++.
  perf_share=$(perf report -i "$out/frame.perf" -n --sort comm,dso,sym --stdio 2>/dev/null | awk '
    $1 ~ /%$/ && $3 == "frame_bench" {
      main += $2
      if ($4 == "frame_bench" || $6 ~ /^(__sin_fma|__cos_fma|__sin|__cos|__dynamic_cast|.*__do_dyncast)$/) own += $2
    }
    END { if (main > 0) printf "%.2f", 100 * own / main }')
  echo "perf: the main thread's samples in the program's own code (whole run, start-up included): $perf_share %"
fi

echo "== 3. pacing on the millisecond clock, 10 s"
xvfb "$bin/pacing_bench" scene 10 | tee "$out/pacing"
xvfb "$bin/pacing_bench" empty 10 | tee "$out/pacing-empty"

echo "== 4. start-up, $runs runs"
xvfb "$bin/startup_bench" "$runs" | tee "$out/startup"

# pace FILE presented|sd_ratio, or pace FILE interval_ms|ideal_ms KEY: one figure of pacing_bench's output.
pace() { awk -v l="$2" -v k="${3:-}" '$1 == "presented" {p = $2 " / " $4} $1 == "sd_ratio" {r = $2}
  $1 == l {for (i = 2; i < NF; i += 2) v[$i] = $(i + 1)}
  END {if (l == "presented") print p; else if (l == "sd_ratio") print r; else print v[k]}' "$1"; }
# pace_row FILE interval_ms|ideal_ms: that line's mean / sd / p99 / worst.
pace_row() { echo "$(pace "$1" "$2" mean) / $(pace "$1" "$2" sd) / $(pace "$1" "$2" p99) / $(pace "$1" "$2" max) ms"; }
phase() { awk -v k="$1" 'index($0, k) == 1 {print $(NF - 2)}' "$out/startup"; }

echo
echo "== summary"
printf '%-58s %s\n' \
  "Display CPU per frame, GL recording off (median)" "$(awk -v n="$display_ns" 'BEGIN {printf "%.1f us", n / 1000}')" \
  "  per box" "$per_box_ns ns" \
  "  Test2::Geometry (sphere, immediate mode)" "$(awk -v n="$sphere_ns" 'BEGIN {printf "%.2f us", n / 1000}')" \
  "frame on llvmpipe 800x600, pacing off: mean / median / p95" "$frame_mean / $frame_median / $frame_p95 ms" \
  "  share outside the GL driver (Display CPU / frame)" "$share %" \
  "  the same by perf (main thread's samples in own code)" "${perf_share:-n/a} %" \
  "pacing, scene, 10 s: frames presented / due" "$(pace "$out/pacing" presented)" \
  "  interval mean / sd / p99 / worst" "$(pace_row "$out/pacing" interval_ms)" \
  "  the schedule's own steps: mean / sd / p99 / worst" "$(pace_row "$out/pacing" ideal_ms)" \
  "  sd of the intervals / sd of the schedule's steps" "$(pace "$out/pacing" sd_ratio)" \
  "pacing, empty frames, 10 s: frames presented / due" "$(pace "$out/pacing-empty" presented)" \
  "  interval mean / sd / p99 / worst" "$(pace_row "$out/pacing-empty" interval_ms)" \
  "  sd of the intervals / sd of the schedule's steps" "$(pace "$out/pacing-empty" sd_ratio)" \
  "start-up to first presented frame (median)" "$(phase total) ms" \
  "  display open" "$(phase 'display open') ms" \
  "  rate measurement" "$(phase 'rate measurement (') ms" \
  "  texture decode + upload" "$(phase 'texture decode') + $(phase 'texture upload') ms" \
  "  field set-up" "$(phase 'field set-up') ms"

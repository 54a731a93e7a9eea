#!/usr/bin/env bash
# demo.sh: install what is missing, build, and run the demo. On a reachable
# $DISPLAY it runs there until you hold Escape. Without one it runs for a few
# seconds under a virtual X server, saves build/screenshot.png, holds Escape to
# end it, and reports its exit code. Exits with the demo's code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target cubefield2 screenshot

if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  echo "demo.sh: running on $DISPLAY; hold Escape to end it"
  set +e
  build/cubefield2
  code=$?
  set -e
  echo "demo.sh: cubefield2 exited with code $code"
  exit "$code"
fi

echo "demo.sh: no display reachable; running under Xvfb at 800x600"
. tests/support/xvfb.sh
demo=
cleanup() {
  local code=$?
  set +e
  [ -n "$demo" ] && kill -KILL "$demo" 2>/dev/null
  stop_xvfb
  exit "$code"
}
trap cleanup EXIT
start_xvfb 800x600x24 || { echo "demo.sh: no X server" >&2; exit 1; }

build/cubefield2 &
demo=$!
sleep 4
if kill -0 "$demo" 2>/dev/null; then
  build/tools/screenshot build/screenshot.png 800 600
  echo "demo.sh: screenshot saved to $PWD/build/screenshot.png"
  xdotool keydown Escape
fi
# Wait for the end, at most 15 s; a demo that does not end is killed.
for _ in $(seq 150); do kill -0 "$demo" 2>/dev/null || break; sleep 0.1; done
set +e
if kill -0 "$demo" 2>/dev/null; then
  echo "demo.sh: cubefield2 did not end after Escape; killing it" >&2
  kill -KILL "$demo"
fi
wait "$demo"
code=$?
set -e
demo=
xdotool keyup Escape
echo "demo.sh: cubefield2 exited with code $code"
exit "$code"

# xvfb.sh: the X server of the scripts, sourced by with-xvfb, tools/demo.sh and
# tools/asan.sh (the C++ tests start theirs in tests/program/harness.cpp).
#   start_xvfb [WxHxD]  start Xvfb with one screen of that size (default
#                       1024x768x24) on a display number the server picks itself,
#                       so parallel runs never collide; export DISPLAY and set
#                       XVFB_PID. Fails when the server is not up within 30 s.
#   stop_xvfb           stop it, if one was started.
start_xvfb() {
  local screen=${1:-1024x768x24} fifo num
  fifo=$(mktemp -u /tmp/xvfb.XXXXXX)
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! read -r -t 30 num <"$fifo"; then
    rm -f "$fifo"
    stop_xvfb
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=:$num
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  XVFB_PID=
}

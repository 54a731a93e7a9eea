#!/usr/bin/env bash
# run-probe.sh CASE PROBE WITH_XVFB: one end-to-end case of the display layer,
# the display probe run under a real X server; exits 0 when the case holds.
#   opens         800x600 Xvfb: viewport, buffers, pointer at the centre, the
#                 working directory, the pacing path; a real Escape ends it, exit 0
#   sigterm       SIGTERM ends it through the end handlers, exit 0
#   sigint        the same for SIGINT
#   wmclose       800x600 Xvfb with openbox: the window manager's close
#                 ends it through the end handlers, exit 0
#   nomode        1024x768 Xvfb (no 800x600 mode): the mode error, exit 1
#   nodisplay     no DISPLAY, or one with no server: a clear error, exit 1
#   xserver_lost  the X server killed under it: an error and exit 1, no hang
#   measure       not a test: 10 s of frames, then the probe's statistics
set -u
case=$1 probe=$(realpath "$2") with_xvfb=$3

case $case in
  opens | sigterm | sigint | wmclose | measure | nomode)
    screen=800x600x24
    [ "$case" = nomode ] && screen=1024x768x24
    exec "$with_xvfb" -screen "$screen" "$0" "in-xvfb-$case" "$probe" "$with_xvfb" ;;
esac

work=$(mktemp -d /tmp/display-probe.XXXXXX)
pid= xvfb= wm= pressed=
cleanup() {
  [ -n "$pressed" ] && xdotool keyup Escape
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
touch "$work/out" "$work/err"

fail() {
  echo "FAIL ($case): $*"
  echo "--- probe stdout"; cat "$work/out"
  echo "--- probe stderr"; cat "$work/err"
  exit 1
}

# The probe runs from a folder that is not its own.
start_probe() {
  (cd "$work" && exec "$probe" >"$work/out" 2>"$work/err") &
  pid=$!
}

# Wait (at most $2 s) for the probe to print the line $1.
wait_line() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    grep -qx "$1" "$work/out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "probe ended before printing '$1'"
    sleep 0.1
  done
  fail "no '$1' within $2 s"
}

# Wait (at most $1 s) for the probe to end; its exit code goes to $rc.
wait_exit() {
  local i
  for ((i = 0; i < $1 * 10; ++i)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "probe still running after $1 s"
  wait "$pid"
  rc=$?
  pid=
}

fact() { sed -n "s/^$1 //p" "$work/out"; }

expect_rc() { [ "$rc" = "$1" ] || fail "exit code $rc, expected $1"; }
expect_closed() { [ "$(fact ended)" = "display_open 0" ] || fail "end handlers did not close the display"; }

case $case in
  in-xvfb-opens)
    start_probe
    wait_line ready 30
    [ "$(fact viewport)" = "0 0 800 600" ] || fail "viewport $(fact viewport)"
    [ "$(fact depth_bits)" -ge 16 ] || fail "depth bits $(fact depth_bits)"
    [ "$(fact doublebuffer)" = 1 ] || fail "not double-buffered"
    [[ "$(fact mode)" == 800x600@* ]] || fail "mode $(fact mode)"
    [ "$(fact pacing)" = clock ] || fail "pacing $(fact pacing) on a server without vertical sync"
    [ "$(fact cwd)" = "$(cd "$(dirname "$probe")" && pwd -P)" ] || fail "working directory $(fact cwd)"
    eval "$(xdotool getmouselocation --shell)"
    [ "$X,$Y" = "400,300" ] || fail "pointer at $X,$Y"
    pressed=1
    xdotool keydown Escape
    wait_exit 30
    xdotool keyup Escape
    pressed=
    expect_rc 0
    expect_closed ;;

  in-xvfb-sigterm | in-xvfb-sigint)
    start_probe
    wait_line ready 30
    kill "-${case#in-xvfb-sig}" "$pid"
    wait_exit 30
    expect_rc 0
    expect_closed ;;

  in-xvfb-wmclose)
    openbox >/dev/null 2>&1 &
    wm=$!
    for ((i = 0; i < 100; ++i)); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
    start_probe
    wait_line ready 30
    # The window manager's close (_NET_CLOSE_WINDOW): it sends WM_DELETE_WINDOW.
    for ((i = 0; i < 100; ++i)); do wmctrl -F -c cubefield2 && break; sleep 0.1; done
    wait_exit 30
    expect_rc 0
    expect_closed ;;

  in-xvfb-nomode)
    start_probe
    wait_exit 30
    expect_rc 1
    grep -qx "GLGraphicsDriver failed to set display mode" "$work/err" || fail "no mode error"
    expect_closed ;;

  nodisplay)
    for display in unset :65000; do
      if [ "$display" = unset ]; then unset DISPLAY; else export DISPLAY=$display; fi
      start_probe
      wait_exit 30
      expect_rc 1
      [ "$(head -n1 "$work/err")" = "GLGraphicsDriver failed to open the display" ] || fail "DISPLAY $display: no clear error"
      [ -n "$(sed -n 2p "$work/err")" ] || fail "DISPLAY $display: no detail from GLFW"
    done ;;

  xserver_lost)
    mkfifo "$work/fifo"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r -t 20 num <"$work/fifo" || fail "Xvfb did not start"
    export DISPLAY=:$num
    start_probe
    wait_line ready 30
    kill -KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
    xvfb=
    wait_exit 30
    expect_rc 1
    grep -qx "Lost the connection to the X server" "$work/err" || fail "no connection-lost error" ;;

  in-xvfb-measure)
    start_probe
    wait_line ready 30
    sleep 10
    pressed=1
    xdotool keydown Escape
    wait_exit 30
    xdotool keyup Escape
    pressed=
    cat "$work/out" ;;

  *) echo "run-probe.sh: unknown case $case" >&2; exit 2 ;;
esac

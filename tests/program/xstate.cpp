// xstate WINDOW STEP...: plays a window manager's part on one window, one step
// after another in the order given: "iconic" and "normal" set its ICCCM
// WM_STATE, "focus" gives it the input focus. Exits 0 when every step was sent.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xstate WINDOW iconic|normal|focus...\n");
    return 2;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 1;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const Atom wm_state = XInternAtom(x, "WM_STATE", False);
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "focus")) {
      XSetInputFocus(x, window, RevertToParent, CurrentTime);
    } else {
      const long state[2] = {!std::strcmp(argv[i], "iconic") ? IconicState : NormalState, None};
      XChangeProperty(x, window, wm_state, wm_state, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(state), 2);
    }
    XSync(x, False);
  }
  XCloseDisplay(x);
  return 0;
}

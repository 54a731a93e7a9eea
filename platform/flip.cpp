// Presentation: the swap, paced by vertical sync where the measurement in
// Graphics found the rate kept, else by the millisecond-clock schedule.
#include <GLFW/glfw3.h>

#include "platform/display_internal.h"
#include "platform/platform.h"

namespace platform {

void SetSwapInterval(int interval) {
  TGraphics& d = CurrentGraphics();
  if (d.interval == interval) return;
  glfwSwapInterval(interval);
  d.interval = interval;
}

}  // namespace platform

// `sync` -1 paces as measured; 0 swaps at once, above 0 with vertical sync.
void Flip(int sync) {
  TGraphics& d = platform::CurrentGraphics();
  if (!d.window) return;  // nothing to present
  if (sync < 0 && !d.vsync) {
    platform::AwaitFrame(*d.schedule, platform::MonotonicClock());
    platform::SetSwapInterval(0);
  } else {
    platform::SetSwapInterval(sync == 0 ? 0 : 1);
  }
  glfwSwapBuffers(d.window);
}

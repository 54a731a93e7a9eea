// The runtime's entry: the executable's folder becomes the working directory,
// SIGINT and SIGTERM become a clean end (KeyDown sees the flag), the X server
// going away becomes a fatal error, then the program's module body runs.
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include "platform/display_internal.h"
#include "platform/platform.h"
#include "platform/program_internal.h"

namespace {

void OnEndSignal(int) { platform::end_requested = 1; }

// Xlib calls this when the connection breaks and exits if it returns. Nothing
// of the display can be closed any more, so say why and leave at once.
int OnXConnectionLost(Display*) {
  static const char message[] = "Lost the connection to the X server\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}

}  // namespace

int main() {
  platform::ChangeToExecutableFolder();

  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  XSetIOErrorHandler(OnXConnectionLost);

  cubefield2();
  EndProgram();
}

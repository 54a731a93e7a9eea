// The runtime's entry: standard streams that are closed are opened on
// /dev/null, the executable's folder becomes the working directory, SIGINT,
// SIGTERM and SIGHUP become a clean end, the guardian is started, the X server
// going away becomes a fatal error, then the program's module body runs.
#include "platform/platform.h"
#include "platform/program_internal.h"
#include "platform/x11_internal.h"

int main() {
  platform::OpenStandardStreams();  // first: before anything can take descriptor 0, 1 or 2
  platform::ChangeToExecutableFolder();
  platform::InstallEndSignals();
  platform::StartGuardian();  // before any thread or X connection exists
  // Registered first, so it runs last: after EndGraphics has restored the mode.
  platform::AtEnd(platform::DismissGuardian);
  platform::HandleXConnectionLoss();

  cubefield2();
  EndProgram();
}

// Inside the platform: what x11.cpp does with Xlib directly, apart from GLFW.
#pragma once

namespace platform {

// Install the X error handler that turns an error on the display's window (it
// was destroyed by another client) into an end at the next KeyDown. GLFW resets
// the handler to Xlib's default, so this runs again after each of its calls
// that may.
void KeepXErrorHandler();

// Whether a request on the display's window failed because it is gone.
bool WindowDestroyed();

// A broken X connection (the server gone, or the program's client killed)
// ends the program at once with "Lost the connection to the X server", exit 1.
void HandleXConnectionLoss();

// Fork the guardian, which records the desktop's display configuration and
// restores it if the program ends without DismissGuardian. Call it early,
// before any thread or X connection exists.
void StartGuardian();

// Wait (two seconds at most) until the guardian has recorded the desktop
// configuration; called before the display mode is first changed.
void AwaitGuardian();

// Tell the guardian that the desktop mode is back and it has nothing to do.
void DismissGuardian();

}  // namespace platform

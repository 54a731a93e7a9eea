// Stand-ins for the display side of the platform, for the scene's command-stream
// tests: each call records itself in the glrecord log, so its place among the
// GL calls is visible. These functions steer them.
#pragma once

#include <functional>
#include <string>

namespace standins {

// Back to the start: KeyDown never reports Escape, every file loads, the next
// texture name is 7, no hook.
void Reset();

// KeyDown reports Escape held from its (n + 1)th call on.
void EscapeAfter(int n);

// LoadPixmap gives nothing for `name`.
void FailToLoad(const std::string& name);

// Runs inside Graphics, before it records itself.
void OnGraphics(std::function<void()> hook);

// The driver that GLGraphicsDriver gives, as its recorded bits.
unsigned long long DriverBits();

}  // namespace standins

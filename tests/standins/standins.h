// Stand-ins for the display side of the platform: no window, no key events, no
// files. The scene's command-stream tests have each call recorded, so that its
// place among the GL calls is visible; the benchmarks time the scene on them.
// Two libraries: cf_standins_display (GLGraphicsDriver, SetGraphicsDriver,
// Graphics, KeyDown) for harnesses that open a window of their own, and
// cf_standins, which adds Flip, LoadPixmap, LastPixmapError and GLTexFromPixmap.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace standins {

// Where each stand-in call is reported, by name with its arguments (the same
// signature as glrecord::Record); null, the default, reports nothing. The
// stand-ins do not link the recording GL library, whose GL entry points would
// take the real driver's place in a harness that draws with it.
using Recorder = void (*)(std::string_view name, std::initializer_list<std::uint64_t> args);
void RecordTo(Recorder recorder);

// Back to the start: KeyDown never reports Escape, every file loads, the next
// texture name is 7, no hook. The recorder stays as set.
void Reset();

// KeyDown reports Escape held from its (n + 1)th call on.
void EscapeAfter(int n);

// LoadPixmap gives nothing for `name`.
void FailToLoad(const std::string& name);

// Runs inside Graphics, before it reports itself.
void OnGraphics(std::function<void()> hook);

// The driver that GLGraphicsDriver gives, as its recorded bits.
unsigned long long DriverBits();

}  // namespace standins

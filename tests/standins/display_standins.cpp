// The display opening and key polling that the scene's module body names:
// GLGraphicsDriver, SetGraphicsDriver, Graphics and KeyDown, reported instead
// of done.
#include <cstdint>
#include <utility>

#include "platform/platform.h"
#include "tests/standins/standins.h"
#include "tests/standins/standins_internal.h"

// Calls made through this code turn into reports to the one installed recorder, and the pointers
// handed back are the addresses of two static empty objects. The poll count and its threshold are
// shared: KeyDown advances the count, and ResetDisplay puts both back while leaving the recorder
// in place.
class TGraphicsDriver {};
class TGraphics {};

namespace {

TGraphicsDriver driver;
TGraphics graphics;

standins::Recorder recorder = nullptr;
int escape_after = -1;  // -1: never
int key_polls = 0;
std::function<void()> graphics_hook;

}  // namespace

namespace standins {

void RecordTo(Recorder r) { recorder = r; }

void Report(std::string_view name, std::initializer_list<std::uint64_t> args) {
  if (recorder) recorder(name, args);
}

void ResetDisplay() {
  escape_after = -1;
  key_polls = 0;
  graphics_hook = nullptr;
}

void EscapeAfter(int n) { escape_after = n; }
void OnGraphics(std::function<void()> hook) { graphics_hook = std::move(hook); }
unsigned long long DriverBits() { return reinterpret_cast<std::uintptr_t>(&driver); }

}  // namespace standins

using standins::Int;
using standins::Report;

TGraphicsDriver* GLGraphicsDriver() {
  Report("GLGraphicsDriver");
  return &driver;
}

void SetGraphicsDriver(TGraphicsDriver* d, int flags) {
  Report("SetGraphicsDriver", {reinterpret_cast<std::uintptr_t>(d), Int(flags)});
}

TGraphics* Graphics(int width, int height, int depth, int hertz, int flags) {
  if (graphics_hook) graphics_hook();
  Report("Graphics", {Int(width), Int(height), Int(depth), Int(hertz), Int(flags)});
  return &graphics;
}

int KeyDown(int key) {
  Report("KeyDown", {Int(key)});
  // The count is tested before it grows: with escape_after at 2, polls 0 and 1 find nothing held
  // and the third call does. A poll of any key advances it, not just one of KEY_ESCAPE.
  const bool held = escape_after >= 0 && key_polls >= escape_after;
  ++key_polls;
  return key == KEY_ESCAPE && held ? 1 : 0;
}

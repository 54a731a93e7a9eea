// The display side of the platform, recorded instead of done: no window, no
// key events, no files. EndProgram and RuntimeError are not here; each test
// executable links its own or the real ones.
#include "tests/scene/platform_standins.h"

#include <cstdint>

#include "platform/platform.h"
#include "tests/glrecord/glrecord.h"

// Replaces the platform's display, key and pixmap calls with functions that log themselves through
// glrecord and return canned results. The settings in the unnamed namespace steer those results;
// tests change them through the standins functions, and Reset puts them back. The two empty
// classes exist only so that the driver and graphics pointers have distinct objects to point at.
class TGraphicsDriver {};
class TGraphics {};

namespace {

TGraphicsDriver driver;
TGraphics graphics;

int escape_after = -1;  // -1: never
// Counts every KeyDown call, whichever key is asked about.
int key_polls = 0;
std::string failing_name;
int next_texture = 7;
std::function<void()> graphics_hook;

// Widens with the sign kept, so -1 is recorded as 64 set bits.
std::uint64_t Int(int v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }

}  // namespace

namespace standins {

// The settings are globals that outlive a test, so one test's leave-overs reach the next unless
// this runs between them. It does not clear the recorded calls.
void Reset() {
  escape_after = -1;
  key_polls = 0;
  failing_name.clear();
  next_texture = 7;
  graphics_hook = nullptr;
}

// With n = 2 the first two polls report Escape up and the third onwards report it held. Polls are
// counted from the last Reset, not from this call.
void EscapeAfter(int n) { escape_after = n; }
void FailToLoad(const std::string& name) { failing_name = name; }
void OnGraphics(std::function<void()> hook) { graphics_hook = std::move(hook); }
// The same number SetGraphicsDriver records when handed this driver, so a test can compare the
// two.
unsigned long long DriverBits() { return reinterpret_cast<std::uintptr_t>(&driver); }

}  // namespace standins

TGraphicsDriver* GLGraphicsDriver() {
  glrecord::Record("GLGraphicsDriver");
  return &driver;
}

void SetGraphicsDriver(TGraphicsDriver* d, int flags) {
  glrecord::Record("SetGraphicsDriver", {reinterpret_cast<std::uintptr_t>(d), Int(flags)});
}

TGraphics* Graphics(int width, int height, int depth, int hertz, int flags) {
  // Runs before the call is recorded, so anything the hook records comes ahead of the Graphics
  // entry.
  if (graphics_hook) graphics_hook();
  glrecord::Record("Graphics", {Int(width), Int(height), Int(depth), Int(hertz), Int(flags)});
  return &graphics;
}

int KeyDown(int key) {
  glrecord::Record("KeyDown", {Int(key)});
  const bool held = escape_after >= 0 && key_polls >= escape_after;
  ++key_polls;
  return key == KEY_ESCAPE && held ? 1 : 0;
}

void Flip(int sync) { glrecord::Record("Flip", {Int(sync)}); }

// The recorded name carries the path: "LoadPixmap texture.png".
std::unique_ptr<TPixmap> LoadPixmap(const std::string& path) {
  glrecord::Record("LoadPixmap " + path);
  // The path must match in full, and the attempt is already recorded by now.
  if (path == failing_name) return nullptr;
  auto pixmap = std::make_unique<TPixmap>();
  pixmap->width = 2;
  pixmap->height = 2;
  pixmap->pixels.assign(2 * 2 * 4, 0xff);
  return pixmap;
}

const std::string& LastPixmapError() {
  // Static, so the returned reference stays valid after the call.
  static const std::string none;
  return none;
}

int GLTexFromPixmap(const TPixmap* pixmap, int mipmap) {
  // Records only whether there was a pixmap, as its address would differ between runs, and does so
  // before the null check so that a fatal call still appears.
  glrecord::Record("GLTexFromPixmap", {pixmap ? 1u : 0u, Int(mipmap)});
  if (!pixmap) RuntimeError("Attempt to access field or method of Null object");
  // Successive textures get 7, 8, 9 and so on until Reset.
  return next_texture++;
}

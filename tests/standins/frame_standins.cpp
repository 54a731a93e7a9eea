// The presentation and the textures that Init and Display use: Flip presents
// nothing, LoadPixmap gives a 2 x 2 white image (or nothing for the name set by
// FailToLoad), GLTexFromPixmap a new name from 7 on; each reported.
#include <string>

#include "platform/platform.h"
#include "tests/standins/standins.h"
#include "tests/standins/standins_internal.h"

namespace {

std::string failing_name;
int next_texture = 7;

}  // namespace

namespace standins {

void Reset() {
  ResetDisplay();
  failing_name.clear();
  next_texture = 7;
}

void FailToLoad(const std::string& name) { failing_name = name; }

}  // namespace standins

using standins::Int;
using standins::Report;

void Flip(int sync) { Report("Flip", {Int(sync)}); }

// The reported name carries the path: "LoadPixmap texture.png".
std::unique_ptr<TPixmap> LoadPixmap(const std::string& path) {
  Report("LoadPixmap " + path);
  if (path == failing_name) return nullptr;
  auto pixmap = std::make_unique<TPixmap>();
  pixmap->width = 2;
  pixmap->height = 2;
  pixmap->pixels.assign(2 * 2 * 4, 0xff);
  return pixmap;
}

const std::string& LastPixmapError() {
  static const std::string none;
  return none;
}

int GLTexFromPixmap(const TPixmap* pixmap, int mipmap) {
  Report("GLTexFromPixmap", {pixmap ? 1u : 0u, Int(mipmap)});
  if (!pixmap) RuntimeError("Attempt to access field or method of Null object");
  return next_texture++;
}

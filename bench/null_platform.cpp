// The presentation and texture side of the platform, done as nothing: Flip
// presents nothing, LoadPixmap gives a 2 x 2 white image, GLTexFromPixmap a
// new name. With the null GL library, Display then costs only its own work.
#include "platform/platform.h"

void Flip(int) {}

std::unique_ptr<TPixmap> LoadPixmap(const std::string&) {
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

int GLTexFromPixmap(const TPixmap*, int) {
  static int next_name = 1;
  return next_name++;
}

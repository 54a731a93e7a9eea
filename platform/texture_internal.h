// Inside the platform: the texture size search of GLTexFromPixmap, with the
// "does OpenGL accept this size?" check passed in so tests can refuse any size.
#pragma once

#include <functional>

namespace platform {

struct TexSize {
  int width;
  int height;
};

// Whether OpenGL would make a GL_RGBA8 texture of width x height (the proxy texture).
bool ProxyAccepts(int width, int height);

// The smallest powers of two not below width and height, both halved together
// (a side of 1 stays 1) while `accepted` refuses them. Ends the program with
// "Unable to calculate tex size" when even 1 x 1 is refused.
TexSize TexSizeFor(int width, int height, const std::function<bool(int, int)>& accepted);

}  // namespace platform

// Inside the platform: the texture size search of GLTexFromPixmap, with the
// "does OpenGL accept this size?" check passed in so tests can refuse any size,
// and the stretch that makes level 0 and each smaller mipmap level.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

// `pixels` (width x height RGBA, rows top to bottom) stretched to
// to_width x to_height by an area-weighted box filter: each texel, channel by
// channel, is the mean of the source area it covers, rounded to nearest. Halving
// gives the mean of each 2 x 2 (2 x 1, 1 x 2) block; equal sizes give a copy.
// Not GLU's gluScaleImage: enlarging 3 x 5 to 4 x 8 it mixed channels (red 40 where the image has 10).
std::vector<std::uint8_t> Stretch(const std::uint8_t* pixels, int width, int height, int to_width,
                                  int to_height);

}  // namespace platform

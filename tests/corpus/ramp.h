// The RGBA pattern that make_corpus paints into its larger images and that the
// corpus test expects back: every pixel differs from every other.
#pragma once

#include <cstdint>
#include <vector>

namespace corpus {

inline std::vector<std::uint8_t> Ramp(int width, int height) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.insert(pixels.end(), {std::uint8_t(30 * x + 1), std::uint8_t(40 * y + 2),
                                   std::uint8_t(7 * x + 13 * y), std::uint8_t(255 - 10 * (x + y))});
  return pixels;
}

}  // namespace corpus

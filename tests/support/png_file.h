// PNG files for the tests, written by libpng's write side: the one encoder, the
// one ramp pattern, and the images of every colour type and depth with the
// 8-bit RGBA the loader must give for each (make_corpus writes them into the
// corpus, the loader's test checks them).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testpng {

using Bytes = std::vector<std::uint8_t>;

// What one PNG is made of, as libpng's write side takes it.
struct Image {
  int width = 0;
  int height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int interlace = PNG_INTERLACE_NONE;
  // Packed rows as stored in the file (16-bit samples big-endian); when there
  // are fewer than `height`, the last one repeats to the bottom.
  std::vector<Bytes> rows = {};
  std::vector<png_color> palette = {};
  Bytes trns = {};                           // palette alphas
  const png_color_16* trns_color = nullptr;  // the grey or RGB colour made transparent
  bool text = false;                         // one tEXt chunk before the image data
};

// The PNG file of `image`. A libpng error or warning is a fault of the test: it
// is printed and the program aborts.
Bytes Encode(const Image& image);

// Writes `bytes` to `path`; false when it cannot.
bool WriteFile(const std::string& path, const Bytes& bytes);

// An RGBA image, rows top to bottom, in which no two pixels are alike (up to 128 x 32).
Bytes Ramp(int width, int height);

// `pixels` cut into rows of `width` pixels of `channels` bytes.
std::vector<Bytes> Rows(const Bytes& pixels, int width, int channels);

// A valid image and the RGBA pixels the loader must give for it.
struct ColourCase {
  const char* name;  // also its file name in the corpus
  Image image;
  Bytes rgba;        // rows top to bottom
};

// Every colour type and bit depth, with and without tRNS, and Adam7 interlacing.
const std::vector<ColourCase>& ColourCases();

}  // namespace testpng

/*
 * Builds PNG files in memory and pairs a set of them with the RGBA pixels expected on reading.
 * Encode drives libpng's writer, whose output callback appends to a byte vector, and any complaint
 * from libpng ends the program through Fault. Ramp makes a pattern, Rows cuts it into the packed
 * rows an image stores, and DropAlpha and Opaque derive the three-channel input and its expected
 * result from that same pattern. ColourCases puts these together in one table, built on first use.
 */
#include "tests/support/png_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace testpng {
namespace {

// libpng requires that an error handler not return to it, which abort guarantees. Serving as the
// warning handler too, it stops the program on a mere warning as well.
[[noreturn]] void Fault(png_structp, png_const_charp message) {
  std::fprintf(stderr, "png_file: libpng: %s\n", message);
  std::abort();
}

// The io pointer is the output vector that Encode registers with png_set_write_fn. libpng delivers
// the file in pieces, so each call adds to the end.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

Bytes Grey(std::initializer_list<std::uint8_t> values) {
  Bytes out;
  for (std::uint8_t v : values) out.insert(out.end(), {v, v, v, 255});
  return out;
}
Bytes DropAlpha(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  return rgb;
}
Bytes Opaque(Bytes rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

// The fields are palette index, red, green, blue and grey, so this key is grey 0x40 and the next
// is the colour 1, 2, 3. Both have static storage because the cases keep pointers to them.
const png_color_16 kGreyKey = {0, 0, 0, 0, 0x40};
const png_color_16 kRgbKey = {0, 1, 2, 3, 0};

}  // namespace

Bytes Encode(const Image& image) {
  Bytes out;
  // Warnings are faults too, so that every file is exactly what the test wrote.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fault, Fault);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) Fault(png, "cannot create the writer");
  // Without this check, size() - 1 in the row loop would wrap to a huge value and the index would
  // run past an empty vector.
  if (image.rows.empty()) Fault(png, "an image without rows");
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type, image.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty())
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  // A palette image passes its alpha list here, while a grey or RGB image passes a null list, a
  // count of 0 and the one transparent colour.
  if (!image.trns.empty() || image.trns_color)
    png_set_tRNS(png, info, image.trns.empty() ? nullptr : image.trns.data(),
                 static_cast<int>(image.trns.size()), image.trns_color);
  png_text text{};
  if (image.text) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("an ancillary chunk");
    png_set_text(png, info, &text, 1);
  }
  // These are pointers into the caller's rows, not copies, and png_set_rows keeps the array
  // itself, so it must live until png_write_png is done. With one stored row and a height of 3,
  // the index is clamped to 0 for y = 0, 1 and 2.
  std::vector<png_bytep> rows;
  for (int y = 0; y < image.height; ++y)
    rows.push_back(const_cast<png_bytep>(image.rows[std::min<std::size_t>(y, image.rows.size() - 1)].data()));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

// Values wrap modulo 256. Red repeats only after 128 columns and green only after 32 rows, which
// sets the size up to which pixels stay distinct. Pixel (2, 1) is 61, 42, 27, 225.
Bytes Ramp(int width, int height) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.insert(pixels.end(), {std::uint8_t(30 * x + 1), std::uint8_t(40 * y + 2),
                                   std::uint8_t(7 * x + 13 * y), std::uint8_t(255 - 10 * (x + y))});
  return pixels;
}

// The byte count must be a whole multiple of the row size, as the last row is also taken at full
// length. Ramp(3, 2) with 4 channels has 24 bytes and gives two rows of 12.
std::vector<Bytes> Rows(const Bytes& pixels, int width, int channels) {
  std::vector<Bytes> rows;
  const std::size_t n = std::size_t(width) * channels;
  for (std::size_t at = 0; at < pixels.size(); at += n) rows.emplace_back(&pixels[at], &pixels[at] + n);
  return rows;
}

const std::vector<ColourCase>& ColourCases() {
  static const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};
  // Samples under 8 bits are packed from the high bits down and scaled to the full range:
  // 0b00011011 at 2 bits starts 0, 1, 2, which times 85 gives 0, 85, 170, and the last two bits
  // lie past the width of 3. Four-bit samples are multiplied by 17, so 8 becomes 136. Palette
  // indices are not scaled: 0b11100100 reads as entries 3, 2, 1, 0. Each 16-bit sample has two
  // equal bytes, so dropping the low byte and rounding to 8 bits agree.
  static const std::vector<ColourCase> cases = {
      {"rgba8-3x2.png", {3, 2, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, Rows(Ramp(3, 2), 3, 4)}, Ramp(3, 2)},
      {"rgb8-3x2.png", {3, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, Rows(DropAlpha(Ramp(3, 2)), 3, 3)},
       Opaque(Ramp(3, 2))},
      {"rgb8-trns-2x1.png",
       {2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {{1, 2, 3, 1, 2, 4}}, {}, {}, &kRgbKey},
       {1, 2, 3, 0, 1, 2, 4, 255}},
      {"rgb16-2x1.png",
       {2, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        {{0x12, 0x12, 0xab, 0xab, 0xff, 0xff, 0x00, 0x00, 0x80, 0x80, 0x01, 0x01}}},
       {0x12, 0xab, 0xff, 255, 0x00, 0x80, 0x01, 255}},
      {"rgba16-1x1.png",
       {1, 1, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, {{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}}},
       {0x11, 0x22, 0x33, 0x44}},
      {"palette8-2x2.png", {2, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0, 1}, {2, 3}}, palette},
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 200, 210, 220, 255}},
      // tRNS shorter than the palette: the entries past it stay opaque.
      {"palette8-trns-2x2.png",
       {2, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0, 1}, {2, 3}}, palette, {0x00, 0x80}},
       {10, 20, 30, 0, 40, 50, 60, 0x80, 70, 80, 90, 255, 200, 210, 220, 255}},
      {"palette2-5x1.png", {5, 1, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0b11100100, 0b11000000}}, palette},
       {200, 210, 220, 255, 70, 80, 90, 255, 40, 50, 60, 255, 10, 20, 30, 255, 200, 210, 220, 255}},
      // A row across two bytes.
      {"grey1-9x1.png", {9, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0b10110010, 0b10000000}}},
       Grey({255, 0, 255, 255, 0, 0, 255, 0, 255})},
      {"grey2-3x1.png", {3, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0b00011011}}}, Grey({0, 85, 170})},
      {"grey4-3x1.png", {3, 1, 4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x0f, 0x80}}}, Grey({0, 255, 136})},
      {"grey8-2x2.png", {2, 2, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0, 1}, {127, 255}}},
       Grey({0, 1, 127, 255})},
      {"grey8-trns-2x1.png",
       {2, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x40, 0x41}}, {}, {}, &kGreyKey},
       {0x40, 0x40, 0x40, 0, 0x41, 0x41, 0x41, 255}},
      {"grey16-2x1.png", {2, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x12, 0x12, 0xfe, 0xfe}}},
       Grey({0x12, 0xfe})},
      {"grey-alpha8-2x1.png", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{0x40, 0xc0, 0xee, 0x11}}},
       {0x40, 0x40, 0x40, 0xc0, 0xee, 0xee, 0xee, 0x11}},
      {"grey-alpha16-1x1.png",
       {1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, {{0x70, 0x70, 0x0f, 0x0f}}},
       {0x70, 0x70, 0x70, 0x0f}},
      // Adam7 over 7 x 5 or more: every one of the seven passes holds pixels.
      {"interlaced-7x5.png", {7, 5, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, Rows(Ramp(7, 5), 7, 4)},
       Ramp(7, 5)},
      {"interlaced-rgb-9x9.png",
       {9, 9, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, Rows(DropAlpha(Ramp(9, 9)), 9, 3)},
       Opaque(Ramp(9, 9))},
      {"interlaced-grey4-3x3.png",
       {3, 3, 4, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, {{0x12, 0x30}, {0x45, 0x60}, {0x78, 0x90}}},
       Grey({17, 34, 51, 68, 85, 102, 119, 136, 153})},
  };
  return cases;
}

}  // namespace testpng

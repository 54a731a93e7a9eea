// LoadPixmap on real PNG files written here with libpng's write side: every
// colour type and depth to the right 8-bit RGBA, and files that cannot be
// decoded to null with a reason naming the file.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A PNG as written: packed rows in the file's own format.
struct Png {
  // Sizes are in pixels, while each entry of rows is packed at bit_depth: nine 1-bit pixels take
  // two bytes, with the unused low bits of the second left as padding.
  int width, height, bit_depth, color_type;
  std::vector<Bytes> rows;
  // The members from here on have defaults, so a plain case can stop its initialiser after rows.
  std::vector<png_color> palette = {};
  Bytes trns = {};                 // palette alpha
  // Not owned: it points at a constant such as kRgbKey, which has to outlive the Write call. Null
  // means no colour is made transparent.
  const png_color_16* trns_color = nullptr;  // grey or RGB colour made transparent
  int interlace = PNG_INTERLACE_NONE;
};

// Created on first use and shared by all tests in the process. The process id in the name keeps
// runs going on at the same time out of each other's files.
fs::path Dir() {
  static const fs::path dir = [] {
    fs::path d = fs::path(testing::TempDir()) / ("pixmap_test." + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Writes `png` to a file of that name in the test's folder.
std::string Write(const std::string& name, const Png& png) {
  const std::string path = (Dir() / name).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) ADD_FAILURE() << "cannot write " << path;
  png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(w);
  // With no error handlers given above, libpng reports a failure by jumping back here with a
  // non-zero value, so one failed png_ call skips the remaining ones and still reaches the
  // clean-up below.
  if (setjmp(png_jmpbuf(w))) {
    ADD_FAILURE() << "libpng could not write " << name;
  } else {
    png_init_io(w, f);
    png_set_IHDR(w, info, png.width, png.height, png.bit_depth, png.color_type, png.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!png.palette.empty()) png_set_PLTE(w, info, png.palette.data(), int(png.palette.size()));
    // One call serves both kinds of transparency: a palette image uses the alpha array and its
    // count, a grey or RGB image uses the single colour. It has to come before png_write_info,
    // which puts the chunk in the file.
    if (!png.trns.empty() || png.trns_color)
      png_set_tRNS(w, info, png.trns.empty() ? nullptr : png.trns.data(), int(png.trns.size()),
                   png.trns_color);
    png_write_info(w, info);
    std::vector<png_bytep> rows;
    for (const Bytes& r : png.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    // Runs all the interlace passes itself, so an Adam7 case supplies ordinary full rows just like
    // any other.
    png_write_image(w, rows.data());
    png_write_end(w, nullptr);
  }
  png_destroy_write_struct(&w, &info);
  std::fclose(f);
  return path;
}

std::string WriteBytes(const std::string& name, const Bytes& bytes) {
  const std::string path = (Dir() / name).string();
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators take the bytes raw; formatted extraction would skip those that look
  // like white space.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Expected pixels for grey images without transparency: each value becomes R, G and B with alpha
// 255.
Bytes Grey(std::initializer_list<std::uint8_t> values) {
  Bytes out;
  for (std::uint8_t v : values) out.insert(out.end(), {v, v, v, 255});
  return out;
}

// An RGBA image in which every pixel differs, as file rows and as expected pixels.
Bytes Ramp(int width, int height) {
  // Red identifies the column and green the row, so a misplaced pixel shows. Pixel (2, 1) is 43,
  // 26, 2, 236. Nothing wraps at the largest size used, 9 x 9, where the last pixel is 163, 201,
  // 64, 175.
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.insert(out.end(), {std::uint8_t(20 * x + 3), std::uint8_t(25 * y + 1),
                             std::uint8_t(x * y), std::uint8_t(255 - 9 * x - y)});
  return out;
}
// Cuts tight 8-bit pixels into rows of width * channels bytes, 12 for a 3-pixel RGBA row. The size
// of pixels must be a whole multiple of that, or the last row would read past the end.
std::vector<Bytes> Rows(const Bytes& pixels, int width, int channels) {
  std::vector<Bytes> rows;
  const std::size_t n = std::size_t(width) * channels;
  for (std::size_t at = 0; at < pixels.size(); at += n) rows.emplace_back(&pixels[at], &pixels[at] + n);
  return rows;
}
Bytes DropAlpha(const Bytes& rgba) {
  Bytes rgb;
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  return rgb;
}
// Takes its argument by value, so the caller's image keeps its alpha. It gives what an RGB file
// should load as, its missing alpha filled with 255.
Bytes Opaque(Bytes rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

// The fields are index, red, green, blue, grey, so the grey key sits last and the RGB key in the
// middle three.
const png_color_16 kGreyKey = {0, 0, 0, 0, 0x40};
const png_color_16 kRgbKey = {0, 1, 2, 3, 0};

struct Case {
  const char* name;
  Png png;
  Bytes want;  // RGBA, rows top to bottom
};

TEST(LoadPixmap, EveryColourTypeAndDepthTo8BitRgba) {
  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};
  // Samples under 8 bits are scaled to the full range: 2-bit values times 85 (1 gives 85), 4-bit
  // times 17 (8 gives 136). They are packed from the high bits down, so 0b11100100 is palette
  // entries 3, 2, 1, 0. The 16-bit samples repeat one byte, as in 0x1212, so keeping the high byte
  // and rounding to 8 bits both give 0x12. Each transparent-colour case puts a near miss beside
  // the key, 0x41 next to 0x40, which must stay opaque.
  const Case cases[] = {
      {"rgba8.png", {3, 2, 8, PNG_COLOR_TYPE_RGBA, Rows(Ramp(3, 2), 3, 4)}, Ramp(3, 2)},
      {"rgb8.png", {3, 2, 8, PNG_COLOR_TYPE_RGB, Rows(DropAlpha(Ramp(3, 2)), 3, 3)}, Opaque(Ramp(3, 2))},
      {"rgb8-trns.png",
       {2, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3, 1, 2, 4}}, {}, {}, &kRgbKey},
       {1, 2, 3, 0, 1, 2, 4, 255}},
      {"rgb16.png",
       {2, 1, 16, PNG_COLOR_TYPE_RGB, {{0x12, 0x12, 0xab, 0xab, 0xff, 0xff, 0x00, 0x00, 0x80, 0x80, 0x01, 0x01}}},
       {0x12, 0xab, 0xff, 255, 0x00, 0x80, 0x01, 255}},
      {"rgba16.png",
       {1, 1, 16, PNG_COLOR_TYPE_RGBA, {{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}}},
       {0x11, 0x22, 0x33, 0x44}},
      {"palette8.png", {2, 2, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}, {2, 3}}, palette},
       {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 200, 210, 220, 255}},
      // tRNS shorter than the palette: the entries past it stay opaque.
      {"palette8-trns.png", {2, 2, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}, {2, 3}}, palette, {0x00, 0x80}},
       {10, 20, 30, 0, 40, 50, 60, 0x80, 70, 80, 90, 255, 200, 210, 220, 255}},
      {"palette2.png", {5, 1, 2, PNG_COLOR_TYPE_PALETTE, {{0b11100100, 0b11000000}}, palette},
       {200, 210, 220, 255, 70, 80, 90, 255, 40, 50, 60, 255, 10, 20, 30, 255, 200, 210, 220, 255}},
      {"grey1.png", {9, 1, 1, PNG_COLOR_TYPE_GRAY, {{0b10110010, 0b10000000}}},
       Grey({255, 0, 255, 255, 0, 0, 255, 0, 255})},
      {"grey2.png", {3, 1, 2, PNG_COLOR_TYPE_GRAY, {{0b00011011}}}, Grey({0, 85, 170})},
      {"grey4.png", {3, 1, 4, PNG_COLOR_TYPE_GRAY, {{0x0f, 0x80}}}, Grey({0, 255, 136})},
      {"grey8.png", {2, 2, 8, PNG_COLOR_TYPE_GRAY, {{0, 1}, {127, 255}}}, Grey({0, 1, 127, 255})},
      {"grey8-trns.png", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {{0x40, 0x41}}, {}, {}, &kGreyKey},
       {0x40, 0x40, 0x40, 0, 0x41, 0x41, 0x41, 255}},
      {"grey16.png", {2, 1, 16, PNG_COLOR_TYPE_GRAY, {{0x12, 0x12, 0xfe, 0xfe}}}, Grey({0x12, 0xfe})},
      {"grey-alpha8.png", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{0x40, 0xc0, 0xee, 0x11}}},
       {0x40, 0x40, 0x40, 0xc0, 0xee, 0xee, 0xee, 0x11}},
      {"grey-alpha16.png", {1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {{0x70, 0x70, 0x0f, 0x0f}}},
       {0x70, 0x70, 0x70, 0x0f}},
      // Adam7 over 9 x 9: every one of the seven passes holds pixels.
      {"adam7-rgba.png", {9, 9, 8, PNG_COLOR_TYPE_RGBA, Rows(Ramp(9, 9), 9, 4), {}, {}, nullptr,
                          PNG_INTERLACE_ADAM7}, Ramp(9, 9)},
      {"adam7-rgb.png", {9, 9, 8, PNG_COLOR_TYPE_RGB, Rows(DropAlpha(Ramp(9, 9)), 9, 3), {}, {}, nullptr,
                         PNG_INTERLACE_ADAM7}, Opaque(Ramp(9, 9))},
      {"adam7-grey4.png", {3, 3, 4, PNG_COLOR_TYPE_GRAY, {{0x12, 0x30}, {0x45, 0x60}, {0x78, 0x90}},
                           {}, {}, nullptr, PNG_INTERLACE_ADAM7},
       Grey({17, 34, 51, 68, 85, 102, 119, 136, 153})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TPixmap> p = LoadPixmap(Write(c.name, c.png));
    // Has to be an ASSERT, because p is dereferenced below; a failed load ends the whole test,
    // leaving the later cases unrun.
    ASSERT_NE(p, nullptr) << LastPixmapError();
    EXPECT_EQ(LastPixmapError(), "");
    EXPECT_EQ(p->width, c.png.width);
    EXPECT_EQ(p->height, c.png.height);
    EXPECT_EQ(p->pixels, c.want);
  }
}

TEST(LoadPixmap, ReaderIsChosenByContentsNotName) {
  const std::string png = Write("ramp.png", {4, 3, 8, PNG_COLOR_TYPE_RGBA, Rows(Ramp(4, 3), 4, 4)});
  const std::string renamed = (Dir() / "ramp.dat").string();
  // Overwriting lets the test be repeated in one process, where the folder and the earlier copy
  // still exist.
  fs::copy_file(png, renamed, fs::copy_options::overwrite_existing);
  const std::unique_ptr<TPixmap> p = LoadPixmap(renamed);
  ASSERT_NE(p, nullptr) << LastPixmapError();
  EXPECT_EQ(p->pixels, Ramp(4, 3));
}

TEST(LoadPixmap, UndecodableFilesGiveNullAndAReason) {
  const Bytes good = ReadBytes(Write("good.png", {7, 5, 8, PNG_COLOR_TYPE_RGBA, Rows(Ramp(7, 5), 7, 4)}));
  // The same file claiming 100000 x 100000 (40 GB of pixels), with a valid CRC.
  // IHDR's length and type start at byte 8, its data at 16, its CRC at 29.
  Bytes huge = good;
  // Width is at 16 and height at 20, both big-endian: 0x000186a0 is 100000.
  for (int at : {16, 20}) {
    const std::uint8_t side[4] = {0x00, 0x01, 0x86, 0xa0};
    std::copy(side, side + 4, huge.begin() + at);
  }
  // The CRC covers the chunk's type and its 13 data bytes but not its length, hence the start at
  // 12. Without a matching CRC the file could be refused for its checksum before its size was
  // considered.
  const uLong crc = crc32(crc32(0, nullptr, 0), &huge[12], 4 + 13);
  // Stored high byte first: the shifts are 24, 16, 8, 0.
  for (int i = 0; i < 4; ++i) huge[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
  Bytes bad_signature = good;
  // Byte 1 is the 'P' of the PNG signature; the rest of the file stays valid, so only the
  // signature can be at fault.
  bad_signature[1] = 'Q';
  struct Failure {
    std::string path;
    std::string reason;  // what LastPixmapError says after the file's name
  };
  // Each entry breaks one thing. Five bytes are fewer than the 8-byte signature, so that file is
  // no PNG at all, while half of the good file keeps its signature and fails later, in decoding.
  const Failure failures[] = {
      {(Dir() / "missing.png").string(), "cannot be opened (No such file or directory)"},
      {Dir().string(), "cannot be opened (Is a directory)"},
      {WriteBytes("empty.png", {}), "is empty"},
      {WriteBytes("short.png", Bytes(good.begin(), good.begin() + 5)), "is not a PNG image"},
      {WriteBytes("bad-signature.png", bad_signature), "is not a PNG image"},
      {WriteBytes("truncated.png", Bytes(good.begin(), good.begin() + good.size() / 2)),
       "cannot be decoded (file is truncated)"},
      {WriteBytes("huge.png", huge),
       "cannot be decoded (image of 100000 x 100000 is too large)"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(LoadPixmap(f.path), nullptr);
    // The reason belongs to the latest load, so it is read straight after the call, and the whole
    // text is compared, path included.
    EXPECT_EQ(LastPixmapError(), f.path + ": " + f.reason);
  }
  // A success clears the reason.
  EXPECT_NE(LoadPixmap(Dir() / "good.png"), nullptr);
  EXPECT_EQ(LastPixmapError(), "");
}

}  // namespace

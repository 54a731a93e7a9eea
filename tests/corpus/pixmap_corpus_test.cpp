// Every file of the image corpus through LoadPixmap, in this process: each one
// decodes to exactly the pixels below or gives null with a reason. A crash in
// the loader ends this test.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

#include "tests/corpus/ramp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* name;
  int width;     // 0: the file must give null
  int height;
  Bytes rgba;    // expected pixels, rows top to bottom
};

using corpus::Ramp;

Bytes Grey(std::initializer_list<std::uint8_t> values) {
  Bytes pixels;
  for (std::uint8_t v : values) pixels.insert(pixels.end(), {v, v, v, 255});
  return pixels;
}

const Bytes kOne = {0x12, 0x34, 0x56, 0x78};

const Case kCases[] = {
    // Valid images: each colour type and depth converted to 8-bit RGBA.
    {"rgba-1x1.png", 1, 1, kOne},
    {"rgb-3x2.png", 3, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                           1, 2, 3, 255, 250, 251, 252, 255, 128, 129, 130, 255}},
    {"rgba16-2x1.png", 2, 1, {0x11, 0x22, 0x33, 0xff, 0xfe, 0x00, 0x80, 0x40}},
    {"palette-2x2.png", 2, 2, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 200, 210, 220, 255}},
    {"palette-trns-2x2.png", 2, 2, {10, 20, 30, 0, 40, 50, 60, 0x80, 70, 80, 90, 255, 200, 210, 220, 255}},
    {"gray-alpha-2x1.png", 2, 1, {0x40, 0x40, 0x40, 0xc0, 0xee, 0xee, 0xee, 0x11}},
    {"gray1-9x1.png", 9, 1, Grey({255, 0, 255, 255, 0, 0, 255, 0, 255})},
    {"interlaced-7x5.png", 7, 5, Ramp(7, 5)},
    {"ramp-7x5.png", 7, 5, Ramp(7, 5)},
    // Damaged, but every pixel is there: IEND missing, a bad ancillary chunk dropped.
    {"trunc-iend.png", 7, 5, Ramp(7, 5)},
    {"crc-text.png", 1, 1, kOne},
    // Nothing to decode.
    {"missing.png", 0, 0, {}},
    {"empty.png", 0, 0, {}},
    {"texture.png", 0, 0, {}},
    {"trunc-signature.png", 0, 0, {}},
    {"trunc-ihdr.png", 0, 0, {}},
    {"trunc-idat.png", 0, 0, {}},
    {"bad-signature.png", 0, 0, {}},
    {"crc-ihdr.png", 0, 0, {}},
    {"crc-idat.png", 0, 0, {}},
    {"zlib-broken.png", 0, 0, {}},
    {"zlib-header.png", 0, 0, {}},
    {"huge-100000x100000.png", 0, 0, {}},
    {"zero-width.png", 0, 0, {}},
    {"ppm.png", 0, 0, {}},
};

// Failures name the file rather than dump the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Path(const char* name) { return std::string(CF_CORPUS_DIR) + "/" + name; }

class Corpus : public testing::TestWithParam<Case> {};

TEST_P(Corpus, LoadsToExpectedPixelsOrNull) {
  const Case& c = GetParam();
  std::unique_ptr<TPixmap> pixmap = LoadPixmap(Path(c.name));
  if (c.width == 0) {
    EXPECT_EQ(pixmap, nullptr);
    EXPECT_NE(LastPixmapError(), "");
    return;
  }
  ASSERT_NE(pixmap, nullptr) << LastPixmapError();
  EXPECT_EQ(LastPixmapError(), "");
  EXPECT_EQ(pixmap->width, c.width);
  EXPECT_EQ(pixmap->height, c.height);
  EXPECT_EQ(pixmap->pixels, c.rgba);
}

std::string TestName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kCases), TestName);

// The manifest that program-level tests read names the same entries with the same outcomes.
TEST(CorpusManifest, MatchesTheTable) {
  std::ifstream in(Path("manifest.txt"));
  ASSERT_TRUE(in) << "no manifest in " << CF_CORPUS_DIR;
  std::map<std::string, std::string> manifest;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, outcome;
    words >> name >> outcome;
    manifest[name] = outcome;
  }
  std::map<std::string, std::string> table;
  for (const Case& c : kCases) table[c.name] = c.width ? "decodes" : "fails";
  EXPECT_EQ(manifest, table);
}

}  // namespace

// Every damaged file of the image corpus through LoadPixmap, in this process:
// each one decodes to exactly the pixels below or gives null with its reason,
// and none makes the loader take memory that its size cannot justify. A crash
// in the loader ends this test. The valid images of each colour type are
// checked by the loader's own test.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/png_file.h"

namespace {

using testpng::Bytes;
using testpng::Ramp;

struct Case {
  const char* name;
  int width;           // 0: the file must give null
  int height;
  Bytes rgba;          // expected pixels, rows top to bottom
  std::string reason;  // or the start of what LastPixmapError says after "path: "
};

Case Decodes(const char* name, int width, int height, Bytes rgba) { return {name, width, height, rgba, ""}; }
Case Fails(const char* name, std::string reason) { return {name, 0, 0, {}, reason}; }

const Bytes kOne = {0x12, 0x34, 0x56, 0x78};

const Case kCases[] = {
    // The sources of the damaged files.
    Decodes("rgba-1x1.png", 1, 1, kOne),
    Decodes("ramp-7x5.png", 7, 5, Ramp(7, 5)),
    // Damaged, but every pixel is there: IEND missing, a bad ancillary chunk dropped.
    Decodes("trunc-iend.png", 7, 5, Ramp(7, 5)),
    Decodes("crc-text.png", 1, 1, kOne),
    // Nothing to decode.
    Fails("missing.png", "cannot be opened (No such file or directory)"),
    Fails("empty.png", "is empty"),
    Fails("texture.png", "is not a regular file (a directory)"),
    Fails("trunc-signature.png", "is not a PNG image"),
    Fails("trunc-ihdr.png", "cannot be decoded (file is truncated: its IHDR chunk needs 17 more bytes, 6 remain)"),
    Fails("trunc-idat.png", "cannot be decoded (file is truncated: its IDAT chunk needs "),
    Fails("bad-signature.png", "is not a PNG image"),
    Fails("crc-ihdr.png", "cannot be decoded (IHDR: CRC error)"),
    Fails("crc-idat.png", "cannot be decoded (IDAT: CRC error)"),
    Fails("zlib-broken.png", "cannot be decoded (IDAT: invalid block type)"),
    Fails("zlib-header.png", "cannot be decoded (IDAT: incorrect header check)"),
    // Headers that claim far more pixels than the image data could hold.
    Fails("huge-100000x100000.png", "cannot be decoded (its header claims 100000 x 100000 pixels, more than its "),
    Fails("lie-30000x30000.png", "cannot be decoded (its header claims 30000 x 30000 pixels, more than its "),
    // A chunk that claims far more than the file holds, refused before libpng allocates for it.
    Fails("bomb-pcal.png",
          "cannot be decoded (file is truncated: its pCAL chunk needs 1934772038 more bytes, 10 remain)"),
    Fails("zero-width.png", "cannot be decoded (Invalid IHDR data)"),
    Fails("ppm.png", "is not a PNG image"),
};

// Failures name the file rather than dump the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Path(const char* name) { return std::string(CF_CORPUS_DIR) + "/" + name; }

std::string TestName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

class Corpus : public testing::TestWithParam<Case> {};

TEST_P(Corpus, LoadsToExpectedPixelsOrNullWithItsReason) {
  const Case& c = GetParam();
  std::unique_ptr<TPixmap> pixmap = LoadPixmap(Path(c.name));
  if (c.width == 0) {
    EXPECT_EQ(pixmap, nullptr);
    const std::string prefix = Path(c.name) + ": ";
    EXPECT_EQ(LastPixmapError().substr(0, prefix.size() + c.reason.size()), prefix + c.reason)
        << LastPixmapError();
    return;
  }
  ASSERT_NE(pixmap, nullptr) << LastPixmapError();
  EXPECT_EQ(LastPixmapError(), "");
  EXPECT_EQ(pixmap->width, c.width);
  EXPECT_EQ(pixmap->height, c.height);
  EXPECT_EQ(pixmap->pixels, c.rgba);
}

class FailingFile : public testing::TestWithParam<Case> {};

// Measured in a child whose address space may grow by 2 GiB (so a runaway
// cannot take the machine): the claimed 1.9 GB of the bomb or 3.6 GB of the lie
// would show here, as would any allocation before the refusal.
TEST_P(FailingFile, CostsNoMemory) {
  const Case& c = GetParam();
  const testchild::Result got = testchild::Run(
      [&] { return LoadPixmap(Path(c.name)) ? "an image" : "null: " + LastPixmapError(); }, 2ull << 30);
  ASSERT_TRUE(got.finished) << "hung or died";
  EXPECT_EQ(got.output.substr(0, 6), "null: ") << got.output;
  EXPECT_LT(got.peak_growth_kb, 8 * 1024) << got.output;
}

std::vector<Case> Failing() {
  std::vector<Case> failing;
  for (const Case& c : kCases)
    if (c.width == 0) failing.push_back(c);
  return failing;
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(kCases), TestName);
INSTANTIATE_TEST_SUITE_P(Files, FailingFile, testing::ValuesIn(Failing()), TestName);

// The manifest that program-level tests read names the same entries with the
// same outcomes: the files above and a valid image of each colour type.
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
  for (const testpng::ColourCase& c : testpng::ColourCases()) table[c.name] = "decodes";
  EXPECT_EQ(manifest, table);
}

}  // namespace

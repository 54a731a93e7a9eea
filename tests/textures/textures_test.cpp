// The painted textures as the program will read them: sizes, the six face
// panels of "texture.png", the grid and marks of "texture2.png", and the tool
// writing the same bytes on every run.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/box_regions.h"

namespace {

// Checks the two built texture files by their pixels, then runs the tool that makes them and
// compares bytes. Read decodes a file to packed RGB, three bytes a pixel with row 0 at the top,
// and the tests compare averages over rectangles, through Mean and Luma, rather than exact
// colours. A failed read leaves the width at 0, so tests that go on to index pixels assert on the
// width first. At does no bounds check of its own.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

// The format is set between the two libpng calls because the first fills in the file's own format,
// and both PNG_IMAGE_SIZE and the second call depend on the one wanted. Width and height are
// stored only once decoding has succeeded, so a failure at either step still gives an image of
// width 0.
Image Read(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Image image;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << path << ": " << png.message;
    return image;
  }
  png.format = PNG_FORMAT_RGB;
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << png.message;
    return image;
  }
  image.width = int(png.width);
  image.height = int(png.height);
  return image;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The upper bounds x1 and y1 are exclusive, so a single column is x, x + 1. An empty rectangle
// would divide by zero.
std::array<double, 3> Mean(const Image& image, int x0, int x1, int y0, int y1) {
  std::array<double, 3> sum{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += image.At(x, y)[c];
  for (double& v : sum) v /= double(x1 - x0) * (y1 - y0);
  return sum;
}

double Luma(const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

int Difference(const std::uint8_t* a, const std::uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(BoxTexture, IsTheSizeTheRegionsAssume) {
  Image image = Read(CF_TEXTURE_PNG);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
}

TEST(BoxTexture, EveryFaceHasItsOwnColour) {
  Image image = Read(CF_TEXTURE_PNG);
  ASSERT_EQ(image.width, 256);
  for (const BoxRegion& a : kBoxRegions)
    for (const BoxRegion& b : kBoxRegions) {
      // Comparing addresses leaves out a region paired with itself and takes each remaining pair
      // once.
      if (&a >= &b) continue;
      auto ma = Mean(image, a.s0, a.s1, a.t0, a.t1), mb = Mean(image, b.s0, b.s1, b.t0, b.t1);
      double distance = std::abs(ma[0] - mb[0]) + std::abs(ma[1] - mb[1]) + std::abs(ma[2] - mb[2]);
      EXPECT_GT(distance, 40.0) << a.face << " and " << b.face << " look alike";
    }
}

// A mirrored face must look mirrored: no panel may match its own reflection.
TEST(BoxTexture, NoPanelIsSymmetric) {
  Image image = Read(CF_TEXTURE_PNG);
  ASSERT_EQ(image.width, 256);
  for (const BoxRegion& r : kBoxRegions) {
    // Both counts are of pixels whose three channel differences against the mirrored pixel add up
    // to more than 60. More than a tenth of the panel must differ, so an 80 x 80 panel needs over
    // 640 such pixels. A differing pair counts twice, once from each side.
    int w = r.s1 - r.s0, h = r.t1 - r.t0, across = 0, down = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = image.At(r.s0 + x, r.t0 + y);
        across += Difference(p, image.At(r.s1 - 1 - x, r.t0 + y)) > 60;
        down += Difference(p, image.At(r.s0 + x, r.t1 - 1 - y)) > 60;
      }
    EXPECT_GT(across, w * h / 10) << r.face << " reads the same mirrored left to right";
    EXPECT_GT(down, w * h / 10) << r.face << " reads the same mirrored top to bottom";
  }
}

TEST(SphereTexture, IsAPowerOfTwoWrapTwiceAsWideAsHigh) {
  Image image = Read(CF_TEXTURE2_PNG);
  EXPECT_TRUE(PowerOfTwo(image.width)) << image.width;
  EXPECT_TRUE(PowerOfTwo(image.height)) << image.height;
  EXPECT_EQ(image.width, 2 * image.height);
}

// Meridians every 30 degrees and parallels at 30, 60, 0, -30, -60 degrees are
// darker than the middles of the cells between them.
TEST(SphereTexture, GridLinesEveryThirtyDegrees) {
  Image image = Read(CF_TEXTURE2_PNG);
  ASSERT_GT(image.width, 0);
  const int w = image.width, h = image.height;
  for (int k = 1; k < 12; ++k) {
    // Meridian k lies at k twelfths of the width and the cell's middle half a twelfth further: for
    // a width of 512 and k = 1, columns 42 and 64. Averaging only from h / 6 to 5 * h / 6 keeps
    // the polar caps out.
    int line = k * w / 12, middle = (2 * k + 1) * w / 24;
    EXPECT_LT(Luma(Mean(image, line, line + 1, h / 6, 5 * h / 6)),
              Luma(Mean(image, middle, middle + 1, h / 6, 5 * h / 6)) - 40)
        << "meridian " << 30 * k;
  }
  for (int i = 1; i < 6; ++i) {
    // Row 0 is latitude 90 and each sixth of the height is 30 degrees, so i = 3 is the equator.
    // Averaging starts at w / 12 to pass over the bright stripe at the left edge.
    int line = i * h / 6, middle = (2 * i + 1) * h / 12;
    EXPECT_LT(Luma(Mean(image, w / 12, w, line, line + 1)), Luma(Mean(image, w / 12, w, middle, middle + 1)) - 40)
        << "parallel " << 90 - 30 * i;
  }
}

// Longitude 0 (s = 0, at both edges of the wrap) is a bright stripe, unlike every
// other meridian; the north cap (t below 1/6) is coloured unlike the southern one.
TEST(SphereTexture, MarksLongitudeZeroAndTheNorthPole) {
  Image image = Read(CF_TEXTURE2_PNG);
  ASSERT_GT(image.width, 0);
  const int w = image.width, h = image.height;
  double zero = Luma(Mean(image, 0, 1, 0, h)), seam = Luma(Mean(image, w - 1, w, 0, h));
  // This column is at 15 degrees, halfway between the first two meridians, and serves as the plain
  // background for both edges.
  double cell = Luma(Mean(image, w / 24, w / 24 + 1, 0, h));
  EXPECT_GT(zero, cell + 40);
  EXPECT_GT(seam, cell + 40);

  // Each band is a twelfth of the height, the outer half of its cap, so the parallels at 60 and
  // -60 degrees stay outside it.
  auto north = Mean(image, w / 12, w, 0, h / 12), south = Mean(image, w / 12, w, h - h / 12, h);
  double distance = std::abs(north[0] - south[0]) + std::abs(north[1] - south[1]) + std::abs(north[2] - south[2]);
  EXPECT_GT(distance, 80.0);
}

TEST(MakeTextures, WritesTheSameBytesOnEveryRun) {
  std::string base = ::testing::TempDir() + "make_textures_XXXXXX";
  std::vector<char> templ(base.begin(), base.end());
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that ends in a
  // null.
  templ.push_back('\0');
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const std::string dir = templ.data();
  for (const char* run : {"/a", "/b"}) {
    ASSERT_EQ(std::system(("mkdir -p '" + dir + run + "'").c_str()), 0);
    ASSERT_EQ(std::system(("'" CF_MAKE_TEXTURES "' '" + dir + run + "'").c_str()), 0);
  }
  for (const auto& [name, built] : {std::pair{"/texture.png", CF_TEXTURE_PNG}, {"/texture2.png", CF_TEXTURE2_PNG}}) {
    std::string a = Bytes(dir + "/a" + name), b = Bytes(dir + "/b" + name);
    // Two empty files would compare equal, so emptiness is checked on its own.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(a, Bytes(built)) << name << " differs from the build's copy";
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

// GLTexFromPixmap against real Mesa: the power-of-two size, the halving while
// the proxy refuses, every mipmap level, the top row at t = 0, the caller's
// binding and unpack state left alone, no texture parameter set, and memory
// running out ending with the null-object error.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/texture_internal.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_window.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class TextureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { window_ = new testgl::Window(64, 64); }
  static void TearDownTestSuite() {
    delete window_;
    window_ = nullptr;
  }
  static testgl::Window* window_;
};
testgl::Window* TextureTest::window_ = nullptr;

TPixmap Uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TPixmap p{width, height, {}};
  for (int i = 0; i < width * height; ++i) p.pixels.insert(p.pixels.end(), {r, g, b, 255});
  return p;
}

// Every row a different colour, so a flipped or shifted upload shows.
TPixmap Striped(int width, int height) {
  TPixmap p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels.insert(p.pixels.end(), {std::uint8_t(40 * y + 10), std::uint8_t(x * 30), 7, 255});
  return p;
}

std::pair<int, int> LevelSize(GLuint name, int level) {
  glBindTexture(GL_TEXTURE_2D, name);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  return {w, h};
}

Bytes LevelPixels(GLuint name, int level) {
  const auto [w, h] = LevelSize(name, level);
  Bytes out(std::size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

TEST_F(TextureTest, NonPowerOfTwoIsStretchedWithEveryLevelDownToOneByOne) {
  // No two neighbours alike, so any other filter or a shifted level shows.
  TPixmap p{300, 200, {}};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      p.pixels.insert(p.pixels.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x * y),
                                       std::uint8_t(255 - (x + y) % 64)});
  const GLuint name = GLTexFromPixmap(&p, 1);
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  glBindTexture(GL_TEXTURE_2D, name);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_RGBA8);

  const std::vector<std::pair<int, int>> want = {{512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16},
                                                 {16, 8},    {8, 4},     {4, 2},    {2, 1},   {1, 1}};
  // Level 0 is the pixmap stretched, each further level the one before it halved.
  Bytes expected = platform::Stretch(p.pixels.data(), 300, 200, 512, 256);
  for (int level = 0; level < int(want.size()); ++level) {
    EXPECT_EQ(LevelSize(name, level), want[level]) << "level " << level;
    EXPECT_EQ(LevelPixels(name, level), expected) << "level " << level;
    if (level + 1 < int(want.size()))
      expected = platform::Stretch(expected.data(), want[level].first, want[level].second,
                                   want[level + 1].first, want[level + 1].second);
  }
  EXPECT_EQ(LevelSize(name, int(want.size())), std::make_pair(0, 0));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, FirstRowAtTZeroAndEachLevelHalvesThePrevious) {
  const TPixmap p = Striped(4, 4);
  const GLuint name = GLTexFromPixmap(&p, 1);
  const Bytes level0 = LevelPixels(name, 0);
  EXPECT_EQ(level0, p.pixels);  // memory row 0, t = 0, is the pixmap's first row
  EXPECT_EQ(Bytes(level0.begin(), level0.begin() + 16), Bytes(p.pixels.begin(), p.pixels.begin() + 16));

  // Two rows, red over blue: each smaller level is their average.
  TPixmap two = Uniform(8, 2, 200, 0, 0);
  for (std::size_t i = 8 * 4; i < two.pixels.size(); i += 4) two.pixels[i] = 0, two.pixels[i + 2] = 100;
  const GLuint blended = GLTexFromPixmap(&two, 1);
  EXPECT_EQ(LevelSize(blended, 1), std::make_pair(4, 1));
  EXPECT_EQ(LevelSize(blended, 3), std::make_pair(1, 1));
  for (int level = 1; level <= 3; ++level) {
    const Bytes pixels = LevelPixels(blended, level);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 4), (Bytes{100, 0, 50, 255})) << "level " << level;
  }
}

TEST_F(TextureTest, WithoutMipmapOnlyLevelZero) {
  const TPixmap p = Striped(4, 2);
  const GLuint name = GLTexFromPixmap(&p, 0);
  EXPECT_EQ(LevelSize(name, 0), std::make_pair(4, 2));
  EXPECT_EQ(LevelSize(name, 1), std::make_pair(0, 0));
}

TEST_F(TextureTest, SidesAreHalvedWhileTheProxyRefuses) {
  GLint max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
  ASSERT_GT(max, 0);
  EXPECT_TRUE(platform::ProxyAccepts(max, 1));
  EXPECT_FALSE(platform::ProxyAccepts(2 * max, 1));

  // One pixel wider than the largest texture: its power of two is refused, half of it is taken.
  const TPixmap p = Uniform(max + 1, 1, 1, 2, 3);
  const GLuint name = GLTexFromPixmap(&p, 1);
  EXPECT_EQ(LevelSize(name, 0), std::make_pair(max, 1));
  EXPECT_EQ(LevelSize(name, 1), std::make_pair(max / 2, 1));
  const Bytes level0 = LevelPixels(name, 0);
  EXPECT_EQ(Bytes(level0.end() - 4, level0.end()), (Bytes{1, 2, 3, 255}));
}

TEST_F(TextureTest, CallersStateIsLeftAsItWas) {
  GLuint mine = 0;
  glGenTextures(1, &mine);
  glBindTexture(GL_TEXTURE_2D, mine);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);

  const TPixmap p = Striped(4, 2);
  const TPixmap odd = Striped(3, 5);  // stretched through the same unpack state
  const GLuint name = GLTexFromPixmap(&p, 1);
  const GLuint stretched = GLTexFromPixmap(&odd, 1);

  GLint binding = 0, row_length = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(GLuint(binding), mine);
  EXPECT_EQ(row_length, 7);
  EXPECT_EQ(alignment, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  EXPECT_NE(name, mine);
  EXPECT_NE(stretched, name);
  // Uploaded with tight rows despite the caller's row length.
  EXPECT_EQ(LevelPixels(name, 0), p.pixels);
  EXPECT_EQ(LevelSize(stretched, 0), std::make_pair(4, 8));
  // Stretched whatever the caller's unpack state: red by row, green by column, never mixed.
  const int red[8] = {10, 26, 50, 82, 98, 130, 154, 170}, green[4] = {0, 20, 40, 60};
  Bytes want;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x)
      want.insert(want.end(), {std::uint8_t(red[y]), std::uint8_t(green[x]), 7, 255});
  EXPECT_EQ(LevelPixels(stretched, 0), want);

  // No texture parameter was set: OpenGL's defaults stand.
  for (GLuint t : {name, stretched}) {
    glBindTexture(GL_TEXTURE_2D, t);
    GLint min = 0, mag = 0, wrap_s = 0, wrap_t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(min, GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(mag, GL_LINEAR);
    EXPECT_EQ(wrap_s, GL_REPEAT);
    EXPECT_EQ(wrap_t, GL_REPEAT);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A side x side grey pixmap uploaded once the address space may grow by no more than `headroom`.
void UploadSquare(int side, int mipmap, std::uint64_t headroom) {
  const TPixmap p{side, side, Bytes(std::size_t(side) * side * 4, 0x80)};
  if (!testchild::LimitAddressSpace(headroom)) std::exit(2);
  GLTexFromPixmap(&p, mipmap);
}

// In a child capped a little above its size: the stretch to 8192 x 8192 needs
// 256 MB of its own, and OpenGL's copy of a 4096 x 4096 level 0 (with no
// mipmaps, so nothing is stretched) needs 64 MB.
TEST_F(TextureTest, RunningOutOfMemoryIsTheNullObjectError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child gets a context of its own
  struct Case {
    int side;
    int mipmap;
    std::uint64_t headroom;
    const char* detail;
  };
  const Case cases[] = {
      {4097, 1, 64ull << 20, "out of memory making a 8192 x 8192 texture from a 4097 x 4097 image"},
      {4096, 0, 16ull << 20, "out of memory making a 4096 x 4096 texture from a 4096 x 4096 image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    EXPECT_EXIT(UploadSquare(c.side, c.mipmap, c.headroom), testing::ExitedWithCode(1),
        testing::Eq(std::string("Attempt to access field or method of Null object\n") + c.detail + "\n"));
  }
}

}  // namespace

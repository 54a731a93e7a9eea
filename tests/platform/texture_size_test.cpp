// The texture size search with the "accepted?" check supplied by the test, the
// stretch that makes every texture level, and the two fatal errors of
// GLTexFromPixmap, which come before any OpenGL call.
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/texture_internal.h"

namespace platform {
namespace {

using testing::Eq;
using testing::ExitedWithCode;

TEST(TexSizeFor, PowersOfTwoHalvedTogetherWhileRefused) {
  struct Case {
    int width, height;
    int limit;  // the largest side accepted
    int want_width, want_height;
  };
  const Case cases[] = {
      {300, 200, 16384, 512, 256}, {512, 256, 16384, 512, 256}, {1, 1, 16384, 1, 1},
      {257, 3, 16384, 512, 4},     {20000, 1, 16384, 16384, 1}, {20000, 5, 16384, 16384, 4},
      {300, 200, 128, 128, 64},    {4096, 2, 1, 1, 1},          {3, 1000, 64, 1, 64},
  };
  for (const Case& c : cases) {
    const TexSize got = TexSizeFor(c.width, c.height,
                                   [&](int w, int h) { return w <= c.limit && h <= c.limit; });
    EXPECT_EQ(std::make_pair(got.width, got.height), std::make_pair(c.want_width, c.want_height))
        << c.width << " x " << c.height << " under " << c.limit;
  }
}

TEST(TexSizeFor, AsksLargestFirstAndStopsAtTheFirstAccepted) {
  std::vector<std::pair<int, int>> asked;
  TexSizeFor(5, 2, [&](int w, int h) {
    asked.emplace_back(w, h);
    return w * h <= 2;
  });
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{8, 2}, {4, 1}, {2, 1}}));
}

TEST(TexSizeFor, NoSizeAcceptedIsFatal) {
  EXPECT_EXIT(TexSizeFor(300, 200, [](int, int) { return false; }), ExitedWithCode(1),
              Eq("Unable to calculate tex size\n"));
}

using Bytes = std::vector<std::uint8_t>;

// width x height RGBA from one pixel function.
template <typename F>
Bytes Image(int width, int height, F pixel) {
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::vector<int> p = pixel(x, y);
      for (int v : p) out.push_back(std::uint8_t(v));
    }
  return out;
}

Bytes Stretched(const Bytes& pixels, int width, int height, int to_width, int to_height) {
  return Stretch(pixels.data(), width, height, to_width, to_height);
}

TEST(Stretch, EqualSizesCopy) {
  const Bytes p = Image(5, 3, [](int x, int y) {
    return std::vector<int>{50 * x, 80 * y + 1, 255 - x - y, 7 * x};
  });
  EXPECT_EQ(Stretched(p, 5, 3, 5, 3), p);
}

TEST(Stretch, HalvingTakesTheRoundedMeanOfEachBlock) {
  // One 2 x 2 block whose four channels have means 0.25, 0.5, 0.75 and 254.75.
  const Bytes block = {0, 0, 0, 255,  0, 0, 1, 255,  0, 1, 1, 255,  1, 1, 1, 254};
  EXPECT_EQ(Stretched(block, 2, 2, 1, 1), (Bytes{0, 1, 1, 255}));

  // Side by side blocks stay apart: 4 x 2 to 2 x 1.
  const Bytes wide =
      Image(4, 2, [](int x, int y) { return std::vector<int>{x * 10 + y, 100 * (x / 2), 3, 255}; });
  EXPECT_EQ(Stretched(wide, 4, 2, 2, 1), (Bytes{6, 0, 3, 255, 26, 100, 3, 255}));

  // A side of 1 is not halved: only pairs along the other side are averaged.
  const Bytes column = {10, 0, 0, 0,  21, 0, 0, 0,  200, 255, 0, 1,  100, 254, 0, 0};
  EXPECT_EQ(Stretched(column, 1, 4, 1, 2), (Bytes{16, 0, 0, 0, 150, 255, 0, 1}));
  EXPECT_EQ(Stretched(column, 4, 1, 2, 1), (Bytes{16, 0, 0, 0, 150, 255, 0, 1}));
}

TEST(Stretch, EnlargingKeepsChannelsApart) {
  // Red by row, green by column, blue and alpha constant.
  const Bytes striped =
      Image(3, 5, [](int x, int y) { return std::vector<int>{40 * y + 10, 30 * x, 7, 255}; });
  const int red[8] = {10, 26, 50, 82, 98, 130, 154, 170};  // each row's share of rows 0..4
  const int green[4] = {0, 20, 40, 60};                    // each column's share of columns 0..2
  EXPECT_EQ(Stretched(striped, 3, 5, 4, 8),
            Image(4, 8, [&](int x, int y) { return std::vector<int>{red[y], green[x], 7, 255}; }));

  for (auto [w, h, to_w, to_h] : {std::tuple{3, 5, 4, 8}, {300, 200, 512, 256}, {7, 1, 4, 1}}) {
    const Bytes constant = Image(w, h, [](int, int) { return std::vector<int>{90, 160, 30, 255}; });
    EXPECT_EQ(Stretched(constant, w, h, to_w, to_h),
              Image(to_w, to_h, [](int, int) { return std::vector<int>{90, 160, 30, 255}; }))
        << w << " x " << h << " to " << to_w << " x " << to_h;
  }
}

TEST(Stretch, ABrightColumnStaysWithinItsArea) {
  struct Case {
    int width, bright, to_width;
    std::vector<int> want;  // red of each texel of the stretched row
  };
  const Case cases[] = {
      {3, 1, 4, {0, 170, 170, 0}},                 // each middle texel half over the column
      {3, 1, 8, {0, 0, 85, 255, 255, 85, 0, 0}},   // 3/8 of a pixel per texel
      {7, 3, 4, {0, 73, 73, 0}},                   // 1/2 of 7/4 per texel
      {3, 0, 1, {85}},
  };
  for (const Case& c : cases) {
    const Bytes row = Image(c.width, 2, [&](int x, int) {
      return std::vector<int>{x == c.bright ? 255 : 0, 0, 0, 255};
    });
    Bytes want;
    for (int y = 0; y < 2; ++y)
      for (int r : c.want) want.insert(want.end(), {std::uint8_t(r), 0, 0, 255});
    EXPECT_EQ(Stretched(row, c.width, 2, c.to_width, 2), want) << c.width << " to " << c.to_width;
  }
}

TEST(GLTexFromPixmap, NullPixmapIsFatalWithTheLoadersReason) {
  EXPECT_EXIT(GLTexFromPixmap(static_cast<const TPixmap*>(nullptr), 1), ExitedWithCode(1),
              Eq("Attempt to access field or method of Null object\n"));
  EXPECT_EXIT((LoadPixmap("/nonexistent/texture2.png"), GLTexFromPixmap(LoadPixmap("/nonexistent/texture2.png"), 1)),
              ExitedWithCode(1),
              Eq("Attempt to access field or method of Null object\n"
                 "/nonexistent/texture2.png: cannot be opened (No such file or directory)\n"));
}

}  // namespace
}  // namespace platform

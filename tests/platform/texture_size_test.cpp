// The texture size search with the "accepted?" check supplied by the test, and
// the two fatal errors of GLTexFromPixmap, which come before any OpenGL call.
#include <gtest/gtest.h>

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

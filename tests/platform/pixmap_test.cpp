// LoadPixmap on real PNG files written here with libpng's write side: every
// colour type and depth to the right 8-bit RGBA, images far larger than a
// texture needs, only regular files read (never a hang on a FIFO), and running
// out of memory giving null with a reason. The damaged files are the corpus's.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child_process.h"
#include "tests/support/png_file.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;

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

// Writes `image` to a file of that name in the test's folder.
std::string Write(const std::string& name, const testpng::Image& image) {
  const std::string path = (Dir() / name).string();
  EXPECT_TRUE(testpng::WriteFile(path, testpng::Encode(image))) << "cannot write " << path;
  return path;
}

TEST(LoadPixmap, EveryColourTypeAndDepthTo8BitRgba) {
  for (const testpng::ColourCase& c : testpng::ColourCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TPixmap> p = LoadPixmap(Write(c.name, c.image));
    ASSERT_NE(p, nullptr) << LastPixmapError();
    EXPECT_EQ(LastPixmapError(), "");
    EXPECT_EQ(p->width, c.image.width);
    EXPECT_EQ(p->height, c.image.height);
    EXPECT_EQ(p->pixels, c.rgba);
  }
}

TEST(LoadPixmap, ReaderIsChosenByContentsNotName) {
  const std::string png = Write("ramp.png", {4, 3, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                                             testpng::Rows(testpng::Ramp(4, 3), 4, 4)});
  const std::string renamed = (Dir() / "ramp.dat").string();
  fs::copy_file(png, renamed, fs::copy_options::overwrite_existing);
  const std::unique_ptr<TPixmap> p = LoadPixmap(renamed);
  ASSERT_NE(p, nullptr) << LastPixmapError();
  EXPECT_EQ(p->pixels, testpng::Ramp(4, 3));
}

// A unix socket bound at `path`, left open for the test's life.
bool BindSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

TEST(LoadPixmap, OnlyARegularFileIsReadAndNothingElseHolds) {
  const fs::path dir = Dir() / "kinds";
  fs::create_directories(dir);
  const std::string fifo = (dir / "fifo.png").string(), unix_socket = (dir / "socket.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_TRUE(BindSocket(unix_socket)) << std::strerror(errno);
  fs::create_symlink(fifo, dir / "to-fifo.png");

  struct Case {
    std::string path;
    std::string reason;  // after the path and ": "
  };
  const Case cases[] = {
      {fifo, "is not a regular file (a FIFO)"},  // no writer: an open that waits would never return
      {(dir / "to-fifo.png").string(), "is not a regular file (a FIFO)"},
      {dir.string(), "is not a regular file (a directory)"},
      {"/dev/null", "is not a regular file (a character device)"},
      {unix_socket, "is not a regular file (a socket)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // In a child, so that a loader that blocks is killed and seen as a hang.
    const testchild::Result got = testchild::Run(
        [&] { return (LoadPixmap(c.path) ? "an image" : "null") + std::string(": ") + LastPixmapError(); },
        256ull << 20, 20);
    ASSERT_TRUE(got.finished) << "hung or died";
    EXPECT_EQ(got.output, "null: " + c.path + ": " + c.reason);
  }

  // A symlink to a regular file is read through, and the success clears the reason.
  EXPECT_EQ(LoadPixmap(fifo), nullptr);
  const std::string png = Write("linked.png", testpng::ColourCases().front().image);
  fs::create_symlink(png, dir / "to-png.png");
  const std::unique_ptr<TPixmap> p = LoadPixmap((dir / "to-png.png").string());
  ASSERT_NE(p, nullptr) << LastPixmapError();
  EXPECT_EQ(p->pixels, testpng::ColourCases().front().rgba);
  EXPECT_EQ(LastPixmapError(), "");
}

// A width x height image whose first row is the ramp and every other row zero:
// its image data deflates close to deflate's limit (1027 : 1 at 8193 x 8193).
struct Large {
  int width, height, bit_depth, color_type, interlace;
  int channels;
};

testpng::Image LargeImage(const Large& l) {
  const std::size_t row_bytes = (std::size_t(l.width) * l.channels * l.bit_depth + 7) / 8;
  const Bytes ramp = testpng::Ramp(int(row_bytes / 4 + 1), 1);
  return {l.width, l.height, l.bit_depth, l.color_type, l.interlace,
          {Bytes(ramp.begin(), ramp.begin() + row_bytes), Bytes(row_bytes, 0)}};
}

// The RGBA of `row` decoded as a one-row image of the same format.
Bytes RowAlone(const Large& l, const Bytes& row) {
  const std::unique_ptr<TPixmap> p =
      LoadPixmap(Write("row.png", {l.width, 1, l.bit_depth, l.color_type, PNG_INTERLACE_NONE, {row}}));
  return p ? p->pixels : Bytes();
}

std::string Describe(const Large& l) {
  return std::to_string(l.width) + " x " + std::to_string(l.height) + ", " + std::to_string(l.bit_depth) +
         "-bit, colour type " + std::to_string(l.color_type) + (l.interlace ? ", Adam7" : "");
}

// Larger than any texture OpenGL takes here, and each close to the ratio that
// a lying header is measured by: all decode. 8193 x 8193 RGBA makes 268 MB of
// pixels (this test takes about 6 s, most of it writing that file, and 270 MB).
TEST(LoadPixmap, LargeValidImagesDecode) {
  const Large cases[] = {
      {8193, 8193, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, 4},
      {4099, 4097, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7, 4},
      {8191, 4097, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, 1},
      {2049, 2047, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, 3},
  };
  for (const Large& l : cases) {
    SCOPED_TRACE(Describe(l));
    const testpng::Image image = LargeImage(l);
    const std::string path = Write("large.png", image);
    const std::unique_ptr<TPixmap> p = LoadPixmap(path);
    ASSERT_NE(p, nullptr) << LastPixmapError() << " (file of " << fs::file_size(path) << " bytes)";
    ASSERT_EQ(p->width, l.width);
    ASSERT_EQ(p->height, l.height);
    ASSERT_EQ(p->pixels.size(), std::size_t(l.width) * l.height * 4);
    // The first row as the same row alone decodes (the colour types are checked above), the rest black.
    const Bytes first = RowAlone(l, image.rows[0]), black = RowAlone(l, image.rows[1]);
    ASSERT_EQ(first.size(), std::size_t(l.width) * 4);
    ASSERT_EQ(black.size(), first.size());
    for (int y = 0; y < l.height; ++y) {
      const Bytes& want = y == 0 ? first : black;
      ASSERT_TRUE(std::equal(want.begin(), want.end(), p->pixels.begin() + std::size_t(y) * want.size()))
          << "row " << y;
    }
  }
}

TEST(LoadPixmap, RunningOutOfMemoryGivesNullAndAReason) {
  // 4099 x 4097 needs 67 MB of pixels; the child may grow by 32 MB.
  const std::string path =
      Write("large.png", LargeImage({4099, 4097, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, 4}));
  const testchild::Result got = testchild::Run(
      [&] { return (LoadPixmap(path) ? "an image" : "null") + std::string(": ") + LastPixmapError(); },
      32ull << 20);
  ASSERT_TRUE(got.finished) << "hung or died";
  EXPECT_EQ(got.output, "null: " + path + ": cannot be decoded (out of memory)");
  // With room to spare the same file decodes.
  EXPECT_NE(LoadPixmap(path), nullptr) << LastPixmapError();
}

}  // namespace

// The built program, end to end: display mode, Escape, signals, a missing
// texture, the working directory and what the first seconds show on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include "platform/display_internal.h"
#include "tests/e2e/harness.h"

namespace e2e {
namespace {

const char kNullObject[] = "Attempt to access field or method of Null object";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool EndedWithCode(const std::optional<Exit>& exit, int code) {
  return exit && exit->exited && exit->code == code;
}

std::string Describe(const std::optional<Exit>& exit) {
  return exit ? exit->Describe() : "hung, killed by the test";
}

// A server whose desktop is 1024x768 and which offers 800x600 at 60 Hz.
class DummyXorg : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XServer::Xorg(SourceDir() + "/xorg-dummy.conf");
    display_ = server_->display();
    ASSERT_EQ(OutputMode(display_), "1024x768") << server_->Log();
  }
  std::unique_ptr<XServer> server_;
  std::string display_;
};

TEST_F(DummyXorg, ModeIs800x600WhileRunningAndDesktopAfterEscape) {
  Demo demo(display_);
  ASSERT_TRUE(demo.WaitForMode("800x600")) << demo.Report();
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  EXPECT_EQ(OutputMode(display_), "800x600");
  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

// Pressed as soon as the window is up, during the rate measurement: the loop's
// first test sees it, so the program ends before drawing a frame.
TEST_F(DummyXorg, EscapeHeldBeforeTheFirstFrameEndsAtOnce) {
  Demo demo(display_);
  ASSERT_FALSE(demo.WaitForWindow().empty()) << demo.Report();
  Clock::time_point pressed = Clock::now();
  std::optional<Exit> exit = demo.EscapeAndWait();
  std::cout << "window up " << Seconds(pressed - demo.process().started())
            << " s after start; ended " << Seconds(Clock::now() - pressed)
            << " s after Escape\n";
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

// A texture that cannot be loaded is fatal, with the display already open.
class MissingTexture : public DummyXorg, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingTexture, FatalErrorWithCode1AndDesktopRestored) {
  TempDir install;
  CopyFile(DemoBinary(), install.path() + "/cubefield2");
  std::string folder = std::filesystem::path(DemoBinary()).parent_path();
  std::string present = std::string(GetParam()) == "texture.png" ? "texture2.png" : "texture.png";
  CopyFile(folder + "/" + present, install.path() + "/" + present);

  Demo demo(display_, install.path() + "/cubefield2");
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_NE(demo.process().Stderr().find(kNullObject), std::string::npos) << demo.Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(E2E, MissingTexture, ::testing::Values("texture2.png", "texture.png"),
                         [](const auto& info) {
                           return std::string(info.param) == "texture.png" ? "Texture1"
                                                                           : "Texture2";
                         });

// SIGINT and SIGTERM end the program as Escape does.
class EndSignal : public DummyXorg, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignal, EndsWithCode0AndDesktopRestored) {
  Demo demo(display_);
  ASSERT_TRUE(demo.WaitForMode("800x600")) << demo.Report();
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  demo.process().Signal(GetParam());
  std::optional<Exit> exit = demo.process().Wait(15s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(E2E, EndSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

// An 800x600 Xvfb: no mode switch, only the picture.
class Xvfb800 : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XServer::Xvfb("800x600x24");
    display_ = server_->display();
  }
  std::unique_ptr<XServer> server_;
  std::string display_;
};

// A screen whose colours are not 8 bits a channel (16-bit 5/6/5, 30-bit
// 10/10/10) offers no 32-bit mode: the mode error, before any window is made.
class ScreenWithout32Bit : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenWithout32Bit, EndsWithTheModeError) {
  std::unique_ptr<XServer> server = XServer::Xvfb(GetParam());
  Demo demo(server->display());
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_NE(demo.process().Stderr().find(platform::kModeRefused), std::string::npos)
      << demo.Report();
}

INSTANTIATE_TEST_SUITE_P(E2E, ScreenWithout32Bit, ::testing::Values("800x600x16", "800x600x30"),
                         [](const auto& info) {
                           return std::string(info.param).substr(8) + "BitScreen";
                         });

// The textures are found beside the program, not in the working directory:
// started from a folder whose "texture.png" and "texture2.png" are not images,
// the demo still draws and ends normally.
TEST_F(Xvfb800, TexturesComeFromTheProgramsFolderNotTheWorkingDirectory) {
  TempDir elsewhere;
  for (const char* name : {"texture.png", "texture2.png"})
    std::ofstream(elsewhere.path() + "/" + name) << "not an image";
  Demo demo(display_, DemoBinary(), elsewhere.path());
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
}

// Where the first seconds put things, from the frame's geometry. The eye is at
// the origin looking down -Z; gluPerspective(45, 1.0, ...) on 800x600 maps a
// point (x, y, z) to column 400 + 400 f x / -z and row 300 - 300 f y / -z with
// f = 1 / tan(22.5 deg) = 2.414.
// - The sphere (radius 39.75) orbits (500 sin t, 500 cos t, -2000 + 1000 sin t)
//   with t = frame / 10 degrees. Frame 0 puts its centre at (400, 119), frame
//   180 (3 s) at (488, 96); its image is 19-23 px wide and 14-17 px high each
//   side, so within 3 s it lies in x 375-525, y 65-155. Lit by white ambient
//   and its yellow emission, it shows the texture with the blue cut: warm.
// - Every box lies below eye level (its top at most at y = -20), so rows 0-299
//   hold nothing but the sphere: black elsewhere, upper corners included.
// - The rows (z -100 to -5940) converge on row 300: a top at y = -20 shows on
//   row 300 + 300 f 20 / -z, so row 300 + k shows only boxes deeper than
//   -z = 14484 / k, whose columns (|x| at most 825) reach at most
//   400 f 825 / -z = 55 k px either side of the middle. The deepest rows,
//   some of them near the wave's crest, put the field's top on rows 302-306
//   through frames 0-190.
// - Farther out the rows run past both screen edges: column -805 meets the left
//   edge at z = -1943 and lies on rows 307-382 there, its mirror on the right.
TEST_F(Xvfb800, FirstSecondsShowSphereAboveAndFieldBelow) {
  Demo demo(display_);
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  Clock::time_point first = Clock::now();
  std::cout << "first frame on screen " << Seconds(first - demo.process().started())
            << " s after start\n";
  std::this_thread::sleep_until(first + 1500ms);
  std::string keep = std::filesystem::path(DemoBinary()).parent_path() / "e2e-screenshot.png";
  std::optional<Image> shot = Screenshot(display_, 800, 600, keep);
  ASSERT_TRUE(shot) << "no screenshot";
  ASSERT_TRUE(demo.process().Running()) << demo.Report();
  const Image& image = *shot;
  std::string where = " (picture kept at " + keep + ")";
  // The clear colour is exact black; the far rows, lit by ambient light alone
  // through small mipmaps, are barely above it.
  auto drawn = [](const std::uint8_t* p) { return p[0] || p[1] || p[2]; };
  auto lit = [](const std::uint8_t* p) { return !IsBlack(p); };
  auto warm = [](const std::uint8_t* p) { return p[0] >= 128 && p[1] >= 64 && p[2] * 2 < p[0]; };

  // Sphere: at least a third of its smallest image (about 19 x 14 px each
  // side) is warm, and above the field nothing is drawn outside its region.
  EXPECT_GE(image.Count(375, 65, 525, 155, warm), 300) << "the sphere" << where;
  int above = image.Count(0, 0, 800, 302, drawn) - image.Count(375, 65, 525, 155, drawn);
  EXPECT_EQ(above, 0) << "drawn pixels above the field, outside the sphere" << where;
  EXPECT_EQ(image.Count(0, 0, 100, 100, drawn), 0) << "upper left corner" << where;
  EXPECT_EQ(image.Count(700, 0, 800, 100, drawn), 0) << "upper right corner" << where;

  // Field: its top just below the middle row, narrowing toward it ...
  int top = 302;
  while (top < 600 && image.Count(0, top, 800, top + 1, drawn) == 0) ++top;
  EXPECT_LE(top, 307) << "top of the field" << where;
  for (int k = 2; k < 8; ++k) {
    int half = 55 * (k + 1) + 10;  // one row of rounding, a few px of tumble
    int outside = image.Count(0, 300 + k, 400 - half, 301 + k, drawn) +
                  image.Count(400 + half, 300 + k, 800, 301 + k, drawn);
    EXPECT_EQ(outside, 0) << "row " << 300 + k << " is drawn beyond " << half
                          << " px from the middle" << where;
  }
  // ... across the whole width farther down, textured and lit.
  for (int x0 : {0, 200, 400, 600})
    EXPECT_GE(image.Count(x0, 300, x0 + 200, 450, lit), 200 * 150 / 100)
        << "field on rows 300-450, columns " << x0 << "-" << x0 + 200 << where;
  std::set<int> colours;
  for (int y = 300; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const std::uint8_t* p = image.At(x, y);
      if (lit(p)) colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(colours.size(), 200u) << "a textured, lit field shows many colours" << where;

  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
}

// The sphere's centre on screen, from the bounding box of the lit pixels above
// the field; nothing when none is there.
struct Centre {
  double x, y;
};
std::optional<Centre> SphereCentre(const Image& image) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = 0; y < 295; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!IsBlack(image.At(x, y))) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return std::nullopt;
  return Centre{(x0 + x1) / 2.0, (y0 + y1) / 2.0};
}

// The sphere seen twice, seconds apart. The direction of its centre from the
// middle of the view gives the orbit angle t (x / y = tan t, whatever the
// depth); the distance from the middle must then match the orbit's depth
// -2000 + 1000 sin t. The angle counts frames (t = frame / 10 degrees), so the
// two sightings also tell how many frames were presented in between.
TEST_F(Xvfb800, SphereFollowsItsOrbitAsFramesAdvance) {
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  Demo demo(display_);
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  Clock::time_point first = Clock::now();
  struct Sighting {
    double seconds, frame;
  };
  std::vector<Sighting> sightings;
  for (auto at : {1s, 8s}) {
    std::this_thread::sleep_until(first + at);
    Clock::time_point before = Clock::now();
    std::optional<Image> shot = Screenshot(display_, 800, 600);
    Clock::time_point after = Clock::now();
    ASSERT_TRUE(shot) << "no screenshot";
    std::optional<Centre> c = SphereCentre(*shot);
    ASSERT_TRUE(c) << "no sphere above the field";
    double u = (c->x - 400) / 400, v = (300 - c->y) / 300;  // f x / -z, f y / -z
    double t = std::atan2(u, v);
    double s = std::sin(t), depth = 2000 - 1000 * s;
    EXPECT_NEAR(c->x, 400 + 400 * f * 500 * s / depth, 4) << "t = " << t * 180 / M_PI;
    EXPECT_NEAR(c->y, 300 - 300 * f * 500 * std::cos(t) / depth, 4) << "t = " << t * 180 / M_PI;
    sightings.push_back({Seconds(before - first + (after - before) / 2), t * 180 / M_PI * 10});
  }
  double frames = sightings[1].frame - sightings[0].frame;
  double seconds = sightings[1].seconds - sightings[0].seconds;
  EXPECT_GT(frames, 0) << "the sphere did not move on";
  std::cout << "frame " << sightings[0].frame << " at " << sightings[0].seconds << " s, frame "
            << sightings[1].frame << " at " << sightings[1].seconds
            << " s after the first picture: about " << frames / seconds * 10
            << " frames in 10 s\n";
  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
}

}  // namespace
}  // namespace e2e

// What the built program shows on an 800x600 Xvfb (no mode switch): the sphere
// above and the field below in the first seconds, and the sphere on its orbit
// as the frames advance.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "tests/program/harness.h"

namespace program {
namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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
TEST(Picture, FirstSecondsShowSphereAboveAndFieldBelow) {
  auto server = XServer::Xvfb();
  const std::string& display = server->display();
  Demo demo(display);
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  Clock::time_point first = Clock::now();
  std::cout << "first frame on screen " << Seconds(first - demo.process().started())
            << " s after start\n";
  std::this_thread::sleep_until(first + 1500ms);
  std::string keep = std::filesystem::path(DemoBinary()).parent_path() / "first-seconds.png";
  std::optional<Image> shot = Screenshot(display, 800, 600, keep);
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
TEST(Picture, SphereFollowsItsOrbitAsFramesAdvance) {
  auto server = XServer::Xvfb();
  const std::string& display = server->display();
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  Demo demo(display);
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  Clock::time_point first = Clock::now();
  struct Sighting {
    double seconds, frame;
  };
  std::vector<Sighting> sightings;
  for (auto at : {1s, 8s}) {
    std::this_thread::sleep_until(first + at);
    Clock::time_point before = Clock::now();
    std::optional<Image> shot = Screenshot(display, 800, 600);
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
}  // namespace program

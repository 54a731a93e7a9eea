// The models' OpenGL command streams, read back from the recording GL library
// call by call with exact argument bits.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "models/Test.h"
#include "models/Test2.h"
#include "tests/glrecord/glrecord.h"
#include "tools/box_regions.h"
#include "tools/sphere_rule.h"

namespace {

using glrecord::Bits;
using glrecord::Call;
using Calls = std::vector<Call>;
using sphere_rule::GridPoint;

// Read before any test runs: the classes start with no display list.
const std::int32_t kTestListAtStart = ::Test::display_list;
// SetUp assigns 1281 to both lists before each ModelStream test, which would hide a wrong initial
// value. These copies keep what the classes started with, for the fixture-free ModelStart test.
const std::int32_t kTest2ListAtStart = Test2::display_list;

// Bit patterns tell +0 from -0, which a float comparison treats as equal. F gives the width of a
// recorded argument, U the 32-bit width of a Vertex element.
std::uint64_t F(float f) { return Bits(f); }
std::uint32_t U(float f) { return static_cast<std::uint32_t>(Bits(f)); }
// Undoes F and U: the low 32 bits of a recorded argument hold the float's pattern, and memcpy
// reinterprets them without breaking the aliasing rules.
float AsFloat(std::uint64_t bits) {
  const auto b = static_cast<std::uint32_t>(bits);
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// A vertex as recorded: s t, nx ny nz, x y z, as bit patterns.
using Vertex = std::array<std::uint32_t, 8>;

Vertex BitsOf(const std::array<float, 8>& values) {
  Vertex v;
  for (std::size_t c = 0; c < v.size(); ++c) v[c] = U(values[c]);
  return v;
}

// The vertices of a recorded Geometry stream that starts at calls[first].
std::vector<Vertex> VerticesOf(const Calls& calls, std::size_t first, std::size_t count) {
  std::vector<Vertex> out;
  for (std::size_t v = 0; v < count; ++v) {
    const Call& tc = calls.at(first + 3 * v);
    const Call& nm = calls.at(first + 3 * v + 1);
    const Call& vx = calls.at(first + 3 * v + 2);
    EXPECT_EQ(tc.name, "glTexCoord2f") << "vertex " << v;
    EXPECT_EQ(nm.name, "glNormal3f") << "vertex " << v;
    EXPECT_EQ(vx.name, "glVertex3f") << "vertex " << v;
    if (tc.args.size() != 2 || nm.args.size() != 3 || vx.args.size() != 3) {
      ADD_FAILURE() << "vertex " << v << " has the wrong argument count";
      break;
    }
    out.push_back({static_cast<std::uint32_t>(tc.args[0]), static_cast<std::uint32_t>(tc.args[1]),
                   static_cast<std::uint32_t>(nm.args[0]), static_cast<std::uint32_t>(nm.args[1]),
                   static_cast<std::uint32_t>(nm.args[2]), static_cast<std::uint32_t>(vx.args[0]),
                   static_cast<std::uint32_t>(vx.args[1]), static_cast<std::uint32_t>(vx.args[2])});
  }
  return out;
}

// The head of a Geometry stream: glBegin(GL_TRIANGLES), the shininess 128,
// then the ambient, diffuse, specular and emission colours, all for the front.
Calls MaterialHead(const std::array<std::array<float, 4>, 4>& colours) {
  Calls head = {{"glBegin", {GL_TRIANGLES}}, {"glMaterialf", {GL_FRONT, GL_SHININESS, F(128.0f)}}};
  const GLenum params[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
  for (int c = 0; c < 4; ++c) {
    const auto& rgba = colours[c];
    head.push_back({"glMaterialfv", {GL_FRONT, params[c], F(rgba[0]), F(rgba[1]), F(rgba[2]), F(rgba[3])}});
  }
  return head;
}

Calls Slice(const Calls& calls, std::size_t from, std::size_t n) {
  return Calls(calls.begin() + from, calls.begin() + from + n);
}

Calls Joined(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Empties the log and resets both classes to "no list".
class ModelStream : public ::testing::Test {
 protected:
  void SetUp() override {
    glrecord::Clear();
    glrecord::SetGenListsAnswer(1);
    ::Test::display_list = 1281;
    Test2::display_list = 1281;
  }
  const Calls& calls() { return glrecord::Calls(); }
};

// ---- the box ------------------------------------------------------------

// The texture coordinate of a region edge n / 256, as the box sends it: the
// float nearest the six-place decimal of n / 256, a half rounded up (every
// n / 256 has at most eight places, so the decimal is exact).
std::uint32_t EdgeBits(int n) {
  const long millionths = std::lround(std::floor(n * 1e6 / 256.0 + 0.5));
  char text[32];
  std::snprintf(text, sizeof text, "%ld.%06ld", millionths / 1000000, millionths % 1000000);
  return U(std::strtof(text, nullptr));
}

// Each face in the order sent: its outward normal, its up direction seen from
// outside, and the directions in which s and t grow across its region.
struct FaceFrame {
  int normal[3], up[3], s_toward[3], t_toward[3];
};
constexpr FaceFrame kFaces[6] = {
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}},    // +Z
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},    // +X
    {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},  // -Z
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},   // -X
    {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}},    // +Y
    {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}},    // -Y
};

// The corners of a face's two triangles, seen from outside with its up
// direction: (right?, up?) for top-left, bottom-left, top-right, then
// bottom-left, bottom-right, top-right.
constexpr bool kSplit[6][2] = {{false, true}, {false, false}, {true, true},
                               {false, false}, {true, false}, {true, true}};

double Dot(const float p[3], const int d[3]) { return p[0] * d[0] + p[1] * d[1] + p[2] * d[2]; }

class BoxStream : public ModelStream {
 protected:
  void SetUp() override {
    ModelStream::SetUp();
    ::Test::Geometry();
    vertices = VerticesOf(calls(), 6, 36);
    ASSERT_EQ(vertices.size(), 36u);
  }
  std::vector<Vertex> vertices;
};

TEST_F(BoxStream, MaterialThirtySixVerticesAndEnd) {
  ASSERT_EQ(calls().size(), 115u);
  EXPECT_EQ(Slice(calls(), 0, 6), MaterialHead({{{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}}));
  EXPECT_EQ(calls()[114], (Call{"glEnd", {}}));

  // The first vertex, the first of the mirrored +X face, and the last.
  const std::pair<int, std::array<float, 8>> rows[] = {
      {0, {0.269531f, 0.019531f, 0, 0, 1, -20.125f, 19.875f, 20.125f}},
      {8, {0.242188f, 0.250000f, 1, 0, 0, 20.125f, 19.875f, -20.125f}},
      {35, {0.726563f, 0.515625f, 0, -1, 0, 20.125f, -19.875f, 20.125f}},
  };
  for (const auto& [n, want] : rows) EXPECT_EQ(vertices[n], BitsOf(want)) << "vertex " << n;

  // Six-place decimals, not the grid fractions they lie next to: 0.269531 is not 69/256.
  EXPECT_NE(vertices[0][0], Bits(69.0f / 256.0f));
}

TEST_F(BoxStream, EachFaceHasItsNormalCornersWindingAndRegion) {
  const float min[3] = {::Test::MIN_X, ::Test::MIN_Y, ::Test::MIN_Z};
  const float max[3] = {::Test::MAX_X, ::Test::MAX_Y, ::Test::MAX_Z};
  for (int face = 0; face < 6; ++face) {
    const FaceFrame& f = kFaces[face];
    const BoxRegion& region = kBoxRegions[face];
    SCOPED_TRACE(region.face);
    // Right, seen from outside: up x normal.
    const int right[3] = {f.up[1] * f.normal[2] - f.up[2] * f.normal[1],
                          f.up[2] * f.normal[0] - f.up[0] * f.normal[2],
                          f.up[0] * f.normal[1] - f.up[1] * f.normal[0]};
    for (int j = 0; j < 6; ++j) {
      SCOPED_TRACE(j);
      const Vertex& v = vertices[face * 6 + j];
      // The outward normal, its zeros positive.
      for (int c = 0; c < 3; ++c) EXPECT_EQ(v[2 + c], U(static_cast<float>(f.normal[c]))) << "normal " << c;
      // A corner of the bounds, on the face's side, at its place in the split.
      float p[3];
      for (int c = 0; c < 3; ++c) {
        p[c] = AsFloat(v[5 + c]);
        EXPECT_TRUE(p[c] == min[c] || p[c] == max[c]) << "coordinate " << c << " is " << p[c];
      }
      EXPECT_GT(Dot(p, f.normal), 0.0);
      EXPECT_EQ(Dot(p, right) > 0, kSplit[j][0]) << "left or right";
      EXPECT_EQ(Dot(p, f.up) > 0, kSplit[j][1]) << "top or bottom";
      // s and t: the region's edges, the far ones on the side that s and t grow toward.
      const int s_edge = Dot(p, f.s_toward) > 0 ? region.s1 : region.s0;
      const int t_edge = Dot(p, f.t_toward) > 0 ? region.t1 : region.t0;
      EXPECT_EQ(v[0], EdgeBits(s_edge)) << "s " << AsFloat(v[0]) << ", edge " << s_edge << "/256";
      EXPECT_EQ(v[1], EdgeBits(t_edge)) << "t " << AsFloat(v[1]) << ", edge " << t_edge << "/256";
      EXPECT_LT(std::fabs(AsFloat(v[0]) - s_edge / 256.0), 1e-6);
      EXPECT_LT(std::fabs(AsFloat(v[1]) - t_edge / 256.0), 1e-6);
    }
    // Counter-clockwise seen from outside: each triangle's winding agrees with the normal.
    for (int tri = 0; tri < 2; ++tri) {
      float p[3][3];
      for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) p[j][c] = AsFloat(vertices[face * 6 + tri * 3 + j][5 + c]);
      const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      EXPECT_GT(Dot(cross, f.normal), 0.0) << "triangle " << tri;
    }
  }
}

TEST_F(BoxStream, SpansExactlyItsBoundsAndStaysInsideTheTexture) {
  std::set<std::array<std::uint32_t, 3>> corners;
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (const Vertex& v : vertices) {
    corners.insert({v[5], v[6], v[7]});
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], AsFloat(v[5 + c]));
      hi[c] = std::max(hi[c], AsFloat(v[5 + c]));
    }
    EXPECT_GE(std::min(AsFloat(v[0]), AsFloat(v[1])), 0.011719f);
    EXPECT_LE(std::max(AsFloat(v[0]), AsFloat(v[1])), 0.996094f);
  }
  EXPECT_EQ(corners.size(), 8u);
  const float want_lo[3] = {::Test::MIN_X, ::Test::MIN_Y, ::Test::MIN_Z};
  const float want_hi[3] = {::Test::MAX_X, ::Test::MAX_Y, ::Test::MAX_Z};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lo[c], want_lo[c]);
    EXPECT_EQ(hi[c], want_hi[c]);
  }
  // Not a cube: 39.75 high, 40.25 wide and deep.
  EXPECT_EQ(::Test::MAX_Y - ::Test::MIN_Y, 39.75f);
  EXPECT_EQ(::Test::SIZE_Y, 39.75f);
  EXPECT_EQ(::Test::SIZE_X, 40.25f);
  EXPECT_EQ(::Test::SIZE_Z, 40.25f);
}

// ---- the sphere ---------------------------------------------------------

// The six-place floats of k/12 and of i/6.
constexpr std::uint32_t kS[13] = {0x00000000, 0x3DAAAA7E, 0x3E2AAAC1, 0x3E800000, 0x3EAAAA9F,
                                  0x3ED55561, 0x3F000000, 0x3F155550, 0x3F2AAAB0, 0x3F400000,
                                  0x3F555550, 0x3F6AAAB0, 0x3F800000};
// The entries differ from one another, as those of kS do, which lets PointOf turn a texture
// coordinate back into an index.
constexpr std::uint32_t kT[7] = {0x00000000, 0x3E2AAAC1, 0x3EAAAA9F, 0x3F000000,
                                 0x3F2AAAB0, 0x3F555550, 0x3F800000};

// The grid point whose s and t a recorded vertex carries.
GridPoint PointOf(const Vertex& v) {
  // The search is by exact bits. A value missing from a table gives the index one past its end, 13
  // for k or 7 for i, which the caller has to rule out before using it as an index.
  const auto k = std::find(std::begin(kS), std::end(kS), v[0]) - std::begin(kS);
  const auto i = std::find(std::begin(kT), std::end(kT), v[1]) - std::begin(kT);
  return {static_cast<int>(i), static_cast<int>(k)};
}

class SphereStream : public ModelStream {
 protected:
  // The base SetUp must run first, since it clears the log that Geometry then fills. A fatal
  // failure in the size check keeps the test body from running, so the tests may index vertices 0
  // to 359 freely.
  void SetUp() override {
    ModelStream::SetUp();
    Test2::Geometry();
    vertices = VerticesOf(calls(), 6, 360);
    ASSERT_EQ(vertices.size(), 360u);
  }
  std::vector<Vertex> vertices;
};

TEST_F(SphereStream, MaterialAndCallCount) {
  ASSERT_EQ(calls().size(), 1087u);
  EXPECT_EQ(Slice(calls(), 0, 6),
            MaterialHead({{{0.2f, 0.2f, 0.2f, 1}, {0.501961f, 0.501961f, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}}}));
  EXPECT_EQ(calls()[2].args[2], 0x3E4CCCCDu);                  // 0.2
  EXPECT_EQ(calls()[3].args[2], 0x3F008084u);                  // 0.501961, not 128/255
  EXPECT_EQ(calls()[3].args[3], 0x3F008084u);
  EXPECT_EQ(calls()[1086], (Call{"glEnd", {}}));
}

// The rule worked out afresh, in double precision with six-place rounding:
// the stream carries its 360 vertices bit for bit, in its order.
TEST_F(SphereStream, EveryVertexFollowsTheGridRule) {
  const auto order = sphere_rule::Order();
  ASSERT_EQ(order.size(), 360u);
  for (int n = 0; n < 360; ++n) {
    const GridPoint p = PointOf(vertices[n]);
    EXPECT_EQ(p, order[n]) << "vertex " << n << " is point (" << p.i << ", " << p.k << ")";
    EXPECT_EQ(vertices[n], BitsOf(sphere_rule::StoredValues(order[n])))
        << "vertex " << n << " at (" << order[n].i << ", " << order[n].k << ")";
  }
}

// Only these magnitudes occur, each of them somewhere.
TEST_F(SphereStream, OnlyTheSixPlaceValuesOccur) {
  const std::set<std::uint32_t> normal = {0, 0x3E800000, 0x3EDDB3E1, 0x3F000000,  // 0, 0.25, 0.433013, 0.5
                                          0x3F400000, 0x3F5DB3D0, 0x3F800000};    // 0.75, 0.866025, 1
  const std::set<std::uint32_t> position = {0, U(9.9375f), 0x4189B2B3, U(19.875f),  // 17.212255
                                            U(29.8125f), 0x4209B2B3, U(39.75f)};   // 34.424510
  std::set<std::uint32_t> normals, positions, s, t;
  for (const Vertex& v : vertices) {
    s.insert(v[0]);
    t.insert(v[1]);
    for (int c = 0; c < 3; ++c) {
      normals.insert(v[2 + c] & 0x7FFFFFFFu);
      positions.insert(v[5 + c] & 0x7FFFFFFFu);
    }
  }
  EXPECT_EQ(normals, normal);
  EXPECT_EQ(positions, position);
  EXPECT_EQ(s, std::set<std::uint32_t>(std::begin(kS), std::end(kS)));
  EXPECT_EQ(t, std::set<std::uint32_t>(std::begin(kT), std::end(kT)));
}

TEST_F(SphereStream, FirstAndLastRowsAndTheTurnToTheBands) {
  // Vertices 0 to 5 and 359, value by value.
  const std::pair<int, Vertex> rows[] = {
      {0, {0, 0x3F800000, 0, 0xBF800000, 0, 0, U(-39.75f), 0}},
      {1, {0, 0x3F555550, 0x3F000000, 0xBF5DB3D0, 0, U(19.875f), 0xC209B2B3, 0}},
      {2, {0x3DAAAA7E, 0x3F555550, 0x3EDDB3E1, 0xBF5DB3D0, 0x3E800000, 0x4189B2B3, 0xC209B2B3, U(9.9375f)}},
      {3, {0, 0, 0, 0x3F800000, 0, 0, U(39.75f), 0}},
      {4, {0x3DAAAA7E, 0x3E2AAAC1, 0x3EDDB3E1, 0x3F5DB3D0, 0x3E800000, 0x4189B2B3, 0x4209B2B3, U(9.9375f)}},
      {5, {0, 0x3E2AAAC1, 0x3F000000, 0x3F5DB3D0, 0, U(19.875f), 0x4209B2B3, 0}},
      {359, {0x3F800000, 0x3EAAAA9F, 0x3F5DB3D0, 0x3F000000, 0, 0x4209B2B3, U(19.875f), 0}},
  };
  for (const auto& [n, want] : rows) EXPECT_EQ(vertices[n], want) << "vertex " << n;

  // The turn from caps to bands and the first quads of bands 0 and 1.
  const std::pair<int, std::vector<GridPoint>> turns[] = {
      {66, {{6, 11}, {5, 11}, {5, 12}, {0, 11}, {1, 12}, {1, 11}}},
      {72, {{5, 0}, {4, 0}, {4, 1}, {5, 0}, {4, 1}, {5, 1}}},
      {78, {{5, 1}, {4, 1}, {5, 2}, {4, 1}, {4, 2}, {5, 2}}},
      {144, {{4, 0}, {3, 0}, {4, 1}, {3, 0}, {3, 1}, {4, 1}}},
      {150, {{4, 1}, {3, 1}, {3, 2}, {4, 1}, {3, 2}, {4, 2}}},
  };
  for (const auto& [first, points] : turns)
    for (int j = 0; j < 6; ++j) EXPECT_EQ(PointOf(vertices[first + j]), points[j]) << "vertex " << first + j;
}

TEST_F(SphereStream, CountsBoundsAndNegativeZeros) {
  std::set<std::array<std::uint32_t, 3>> positions;
  std::set<Vertex> distinct;
  int negative_zeros = 0, negative_zero_vertices = 0;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (const Vertex& v : vertices) {
    positions.insert({v[5], v[6], v[7]});
    distinct.insert(v);
    const int here = static_cast<int>(std::count(v.begin(), v.end(), 0x80000000u));
    negative_zeros += here;
    if (here) {
      // Only x of the normal and of the position, at segment 9 of rings 1 to 5.
      negative_zero_vertices++;
      const GridPoint p = PointOf(v);
      EXPECT_EQ(p.k, 9);
      EXPECT_TRUE(p.i >= 1 && p.i <= 5);
      EXPECT_EQ(v[2], 0x80000000u);
      EXPECT_EQ(v[5], 0x80000000u);
    }
    EXPECT_FALSE(v[0] == 0x3F800000u && (v[1] == 0 || v[1] == 0x3F800000u)) << "a pole with s = 1";
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], AsFloat(v[5 + c]));
      hi[c] = std::max(hi[c], AsFloat(v[5 + c]));
    }
  }
  EXPECT_EQ(positions.size(), 62u);
  EXPECT_EQ(distinct.size(), 89u);
  EXPECT_EQ(negative_zero_vertices, 28);
  EXPECT_EQ(negative_zeros, 56);
  const float want_lo[3] = {Test2::MIN_X, Test2::MIN_Y, Test2::MIN_Z};
  const float want_hi[3] = {Test2::MAX_X, Test2::MAX_Y, Test2::MAX_Z};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lo[c], want_lo[c]);
    EXPECT_EQ(hi[c], want_hi[c]);
  }
}

// Segment 12 sends segment 0's normal and position bit for bit, z a positive
// zero, with s = 1.
TEST_F(SphereStream, TheSeamRepeatsSegmentZeroWithSOne) {
  std::map<std::pair<int, int>, Vertex> by_point;
  for (const Vertex& v : vertices) by_point[{PointOf(v).i, PointOf(v).k}] = v;
  int seam = 0;
  for (const Vertex& v : vertices) {
    if (PointOf(v).k != 12) continue;
    ++seam;
    const int ring = PointOf(v).i;
    ASSERT_TRUE(by_point.count({ring, 0})) << "ring " << ring;
    Vertex segment0 = by_point[{ring, 0}];
    segment0[0] = 0x3F800000u;
    EXPECT_EQ(v, segment0) << "seam at ring " << ring;
    EXPECT_EQ(v[4], 0u);
    EXPECT_EQ(v[7], 0u);
  }
  EXPECT_GT(seam, 0);
}

TEST_F(SphereStream, EveryTriangleWindsCounterClockwiseFromOutside) {
  for (int tri = 0; tri < 120; ++tri) {
    double p[3][3];
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c) p[j][c] = AsFloat(vertices[tri * 3 + j][5 + c]);
    const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // The sum of the corners is three times the centroid, which points outward on a sphere about
    // the origin. The normals here differ per vertex, so the centroid stands in for a face normal.
    double centroid_dot = 0;
    for (int c = 0; c < 3; ++c) centroid_dot += cross[c] * (p[0][c] + p[1][c] + p[2][c]);
    EXPECT_GT(centroid_dot, 0.0) << "triangle " << tri;
  }
}

// ---- the frame, for both classes ------------------------------------------

template <class M>
struct Model;
// The primary template has no definition, so adding a class to Models without its call count fails
// to compile.
template <>
struct Model<Test> {
  static constexpr std::size_t kGeometryCalls = 115;
};
template <>
struct Model<Test2> {
  static constexpr std::size_t kGeometryCalls = 1087;
};

template <class M>
class Frame : public ModelStream {
 protected:
  // The stream of one M::Geometry, recorded apart.
  static Calls GeometryStream() {
    glrecord::Clear();
    M::Geometry();
    const Calls geometry = glrecord::Calls();
    glrecord::Clear();
    return geometry;
  }
};
using Models = ::testing::Types<Test, Test2>;
// Runs each TYPED_TEST below once per class. The fixture's base depends on the template parameter,
// which is why those tests write this->calls().
TYPED_TEST_SUITE(Frame, Models);

TEST(ModelStart, BothClassesBeginWithNoList) {
  EXPECT_EQ(kTestListAtStart, 1281);
  EXPECT_EQ(kTest2ListAtStart, 1281);
}

TYPED_TEST(Frame, CreateMakesAnInstanceAtTheOriginWithoutGl) {
  TypeParam* m = TypeParam::Create();
  ASSERT_NE(m, nullptr);
  const float fields[6] = {m->x, m->y, m->z, m->rot_x, m->rot_y, m->rot_z};
  // Comparing bits also rules out -0.
  for (float f : fields) EXPECT_EQ(Bits(f), 0u);
  EXPECT_TRUE(this->calls().empty());
  // The first instance is still alive, so a different address proves that Create does not hand out
  // a shared object.
  EXPECT_NE(TypeParam::Create(), m);
  delete m;
  EXPECT_EQ(TypeParam::display_list, 1281);
}

TYPED_TEST(Frame, RenderSendsItsEightStepsInBothBranches) {
  TypeParam m;
  m.x = 1.5f; m.y = -2.25f; m.z = -2000.0f;
  m.rot_x = 0.01f; m.rot_y = -370.5f; m.rot_z = 1e6f;
  const Calls head = {
      {"glPushMatrix", {}},
      {"glTranslatef", {F(1.5f), F(-2.25f), F(-2000.0f)}},
      {"glRotatef", {F(0.01f), F(1), F(0), F(0)}},
      {"glRotatef", {F(-370.5f), F(0), F(1), F(0)}},
      {"glRotatef", {F(1e6f), F(0), F(0), F(1)}},
      {"glBindTexture", {GL_TEXTURE_2D, 7}},
  };
  const Call pop = {"glPopMatrix", {}};
  const Calls geometry = this->GeometryStream();
  ASSERT_EQ(geometry.size(), Model<TypeParam>::kGeometryCalls);

  // No list: the geometry itself, between the bind and the pop.
  m.Render(7);
  EXPECT_EQ(this->calls(), Joined(Joined(head, geometry), {pop}));

  // A list: eight calls, the seventh calling it.
  TypeParam::display_list = 42;
  glrecord::Clear();
  m.Render(7);
  EXPECT_EQ(this->calls(), Joined(head, {{"glCallList", {42}}, pop}));

  // A fresh instance still translates by zero and rotates by zero.
  glrecord::Clear();
  TypeParam().Render(0);
  const Calls fresh = {
      {"glPushMatrix", {}},
      {"glTranslatef", {0, 0, 0}},
      {"glRotatef", {0, F(1), 0, 0}},
      {"glRotatef", {0, 0, F(1), 0}},
      {"glRotatef", {0, 0, 0, F(1)}},
      {"glBindTexture", {GL_TEXTURE_2D, 0}},
      {"glCallList", {42}},
      pop,
  };
  EXPECT_EQ(this->calls(), fresh);
}

TYPED_TEST(Frame, CreateDisplayListCompilesTheGeometryOnce) {
  const Calls geometry = this->GeometryStream();
  glrecord::SetGenListsAnswer(5);
  EXPECT_EQ(TypeParam::CreateDisplayList(), 1);
  EXPECT_EQ(TypeParam::display_list, 5);
  const Calls open = {{"glGenLists", {1}}, {"glNewList", {5, GL_COMPILE}}};
  EXPECT_EQ(this->calls(), Joined(Joined(open, geometry), {{"glEndList", {}}}));
}

TYPED_TEST(Frame, CreateDisplayListRefusesNamesZeroAnd1281) {
  for (std::uint32_t answer : {0u, 1281u}) {
    TypeParam::display_list = 1281;
    glrecord::Clear();
    glrecord::SetGenListsAnswer(answer);
    EXPECT_EQ(TypeParam::CreateDisplayList(), 0) << "answer " << answer;
    EXPECT_EQ(TypeParam::display_list, 1281) << "answer " << answer;
    EXPECT_EQ(this->calls(), (Calls{{"glGenLists", {1}}})) << "answer " << answer;
    // Still no list: Render draws in immediate mode.
    glrecord::Clear();
    TypeParam().Render(3);
    EXPECT_EQ(this->calls().size(), 7 + Model<TypeParam>::kGeometryCalls);
  }
}

TYPED_TEST(Frame, TwoGeometryCallsSendIdenticalStreams) {
  const Calls first = this->GeometryStream();
  EXPECT_EQ(this->GeometryStream(), first);
}

TEST_F(ModelStream, EachClassKeepsItsOwnList) {
  glrecord::SetGenListsAnswer(9);
  ASSERT_EQ(::Test::CreateDisplayList(), 1);
  EXPECT_EQ(::Test::display_list, 9);
  EXPECT_EQ(Test2::display_list, 1281);
  glrecord::Clear();
  Test2().Render(2);
  EXPECT_EQ(calls().size(), 7 + Model<Test2>::kGeometryCalls);
  glrecord::Clear();
  ::Test().Render(1);
  ASSERT_EQ(calls().size(), 8u);
  EXPECT_EQ(calls()[6], (Call{"glCallList", {9}}));
}

}  // namespace

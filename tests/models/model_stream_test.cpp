// The models' OpenGL command streams, read back from the recording GL library
// call by call with exact argument bits.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "models/Test.h"
#include "models/Test2.h"
#include "tests/glrecord/glrecord.h"

namespace {

using glrecord::Bits;
using glrecord::Call;
using Args = std::vector<std::uint64_t>;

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

// The vertices of a recorded Geometry stream that starts at calls[first].
std::vector<Vertex> VerticesOf(const std::vector<Call>& calls, std::size_t first, std::size_t count) {
  // The result can be shorter than count, because a wrong argument count ends the loop early.
  // Callers therefore assert the size before they index it.
  std::vector<Vertex> out;
  for (std::size_t v = 0; v < count; ++v) {
    // Each vertex takes three consecutive calls. With first = 6, vertex 2 is read from calls 12,
    // 13 and 14. at() throws when the stream is too short, and gtest reports that as a failure.
    const Call& tc = calls.at(first + 3 * v);
    const Call& nm = calls.at(first + 3 * v + 1);
    const Call& vx = calls.at(first + 3 * v + 2);
    EXPECT_EQ(tc.name, "glTexCoord2f") << "vertex " << v;
    EXPECT_EQ(nm.name, "glNormal3f") << "vertex " << v;
    EXPECT_EQ(vx.name, "glVertex3f") << "vertex " << v;
    // The values are read by index below, so a wrong argument count has to stop the loop here. A
    // wrong name merely records a failure and goes on.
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

// Checks the material calls at calls[1..5], after glBegin(GL_TRIANGLES) at calls[0].
void ExpectMaterial(const std::vector<Call>& calls, const std::array<std::array<float, 4>, 4>& colours) {
  // A failed ASSERT returns from this helper alone and the calling test carries on, so callers
  // check the stream's length themselves.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[0].name, "glBegin");
  EXPECT_EQ(calls[0].args, (Args{GL_TRIANGLES}));
  EXPECT_EQ(calls[1].name, "glMaterialf");
  EXPECT_EQ(calls[1].args, (Args{GL_FRONT, GL_SHININESS, F(128.0f)}));
  const GLenum params[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
  for (int c = 0; c < 4; ++c) {
    const auto& rgba = colours[c];
    EXPECT_EQ(calls[2 + c].name, "glMaterialfv");
    // The recorded arguments hold the four colour values themselves after the face and the
    // parameter name, so a colour's red value is args[2].
    EXPECT_EQ(calls[2 + c].args, (Args{GL_FRONT, params[c], F(rgba[0]), F(rgba[1]), F(rgba[2]), F(rgba[3])}))
        << "colour " << c;
  }
}

// Resets both classes to "no list" and empties the log.
class ModelStream : public ::testing::Test {
 protected:
  // The lists are static members and outlive a test, so a name left by one test would make the
  // next one's Render call a list. In classes derived from ::testing::Test the plain name Test
  // means the gtest base, hence the leading :: on the model class.
  void SetUp() override {
    ::Test::display_list = 1281;
    Test2::display_list = 1281;
    glrecord::Clear();
    glrecord::SetGenListsAnswer(1);
  }
  // This is a reference, so a test that needs a stream after glrecord::Clear copies it into its
  // own vector first.
  const std::vector<Call>& calls() { return glrecord::Calls(); }
};

// ---- the box ------------------------------------------------------------

struct BoxRow {
  // The fields stand in the order of Vertex: texture coordinates, normal, position.
  float s, t, nx, ny, nz, x, y, z;
};

// The box's 36 vertices, as tabulated for it.
constexpr BoxRow kBoxTable[36] = {
    {0.269531f, 0.019531f, 0, 0, 1, -20.125f, 19.875f, 20.125f},
    {0.269531f, 0.238281f, 0, 0, 1, -20.125f, -19.875f, 20.125f},
    {0.484375f, 0.019531f, 0, 0, 1, 20.125f, 19.875f, 20.125f},
    {0.269531f, 0.238281f, 0, 0, 1, -20.125f, -19.875f, 20.125f},
    {0.484375f, 0.238281f, 0, 0, 1, 20.125f, -19.875f, 20.125f},
    {0.484375f, 0.019531f, 0, 0, 1, 20.125f, 19.875f, 20.125f},
    {0.488281f, 0.250000f, 1, 0, 0, 20.125f, 19.875f, 20.125f},
    {0.488281f, 0.496094f, 1, 0, 0, 20.125f, -19.875f, 20.125f},
    {0.242188f, 0.250000f, 1, 0, 0, 20.125f, 19.875f, -20.125f},
    {0.488281f, 0.496094f, 1, 0, 0, 20.125f, -19.875f, 20.125f},
    {0.242188f, 0.496094f, 1, 0, 0, 20.125f, -19.875f, -20.125f},
    {0.242188f, 0.250000f, 1, 0, 0, 20.125f, 19.875f, -20.125f},
    {0.246094f, 0.496094f, 0, 0, -1, 20.125f, 19.875f, -20.125f},
    {0.246094f, 0.757813f, 0, 0, -1, 20.125f, -19.875f, -20.125f},
    {0.496094f, 0.496094f, 0, 0, -1, -20.125f, 19.875f, -20.125f},
    {0.246094f, 0.757813f, 0, 0, -1, 20.125f, -19.875f, -20.125f},
    {0.496094f, 0.757813f, 0, 0, -1, -20.125f, -19.875f, -20.125f},
    {0.496094f, 0.496094f, 0, 0, -1, -20.125f, 19.875f, -20.125f},
    {0.250000f, 0.765625f, -1, 0, 0, -20.125f, 19.875f, -20.125f},
    {0.250000f, 0.996094f, -1, 0, 0, -20.125f, -19.875f, -20.125f},
    {0.476563f, 0.765625f, -1, 0, 0, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.996094f, -1, 0, 0, -20.125f, -19.875f, -20.125f},
    {0.476563f, 0.996094f, -1, 0, 0, -20.125f, -19.875f, 20.125f},
    {0.476563f, 0.765625f, -1, 0, 0, -20.125f, 19.875f, 20.125f},
    {0.011719f, 0.246094f, 0, 1, 0, -20.125f, 19.875f, -20.125f},
    {0.011719f, 0.503906f, 0, 1, 0, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.246094f, 0, 1, 0, 20.125f, 19.875f, -20.125f},
    {0.011719f, 0.503906f, 0, 1, 0, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.503906f, 0, 1, 0, 20.125f, 19.875f, 20.125f},
    {0.250000f, 0.246094f, 0, 1, 0, 20.125f, 19.875f, -20.125f},
    {0.492188f, 0.515625f, 0, -1, 0, -20.125f, -19.875f, 20.125f},
    {0.492188f, 0.234375f, 0, -1, 0, -20.125f, -19.875f, -20.125f},
    {0.726563f, 0.515625f, 0, -1, 0, 20.125f, -19.875f, 20.125f},
    {0.492188f, 0.234375f, 0, -1, 0, -20.125f, -19.875f, -20.125f},
    {0.726563f, 0.234375f, 0, -1, 0, 20.125f, -19.875f, -20.125f},
    {0.726563f, 0.515625f, 0, -1, 0, 20.125f, -19.875f, 20.125f},
};

// Each face's texture region in steps of 1/256: s from, s to, t from, t to.
constexpr int kBoxRegions[6][4] = {
    {69, 124, 5, 61}, {62, 125, 64, 127}, {63, 127, 127, 194},
    {64, 122, 196, 255}, {3, 64, 63, 129}, {126, 186, 60, 132},
};

TEST_F(ModelStream, BoxGeometrySendsTheTabledStream) {
  ::Test::Geometry();
  // One glBegin, five material calls, 36 vertices of three calls each and one glEnd make 1 + 5 +
  // 108 + 1 = 115, which puts the vertices at call 6 and glEnd at call 114.
  ASSERT_EQ(calls().size(), 115u);
  ExpectMaterial(calls(), {{{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}});
  const auto vertices = VerticesOf(calls(), 6, 36);
  ASSERT_EQ(vertices.size(), 36u);
  for (int v = 0; v < 36; ++v) {
    const BoxRow& r = kBoxTable[v];
    // Flattened into Vertex order so that one index walks both the wanted and the recorded values.
    const float want[8] = {r.s, r.t, r.nx, r.ny, r.nz, r.x, r.y, r.z};
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(vertices[v][c], Bits(want[c])) << "vertex " << v << " value " << c;
  }
  EXPECT_EQ(calls()[114].name, "glEnd");
  EXPECT_TRUE(calls()[114].args.empty());

  // Six-place decimals, not the grid fractions they lie next to: 0.269531 is not 69/256.
  EXPECT_NE(vertices[0][0], Bits(69.0f / 256.0f));
}

// Checks the box by its geometry and not against kBoxTable, so a mistake made in both the table
// and the model would still show here.
TEST_F(ModelStream, BoxIsTightOutwardAndOnItsTextureGrid) {
  ::Test::Geometry();
  const auto vertices = VerticesOf(calls(), 6, 36);
  ASSERT_EQ(vertices.size(), 36u);
  std::set<std::array<std::uint32_t, 3>> corners;
  // The start values lie far outside the box, so the first vertex replaces them all.
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (int face = 0; face < 6; ++face) {
    for (int tri = 0; tri < 2; ++tri) {
      float p[3][3];
      for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 3; ++c) p[j][c] = AsFloat(vertices[face * 6 + tri * 3 + j][5 + c]);
      const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      // For the first triangle a = (0, -39.75, 0) and b = (40.25, 0, 0), so the cross product is
      // (0, 0, 1599.9375). It points along the face's normal (0, 0, 1), and the dot product is
      // positive.
      const float cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      const Vertex& first = vertices[face * 6 + tri * 3];
      const float n[3] = {AsFloat(first[2]), AsFloat(first[3]), AsFloat(first[4])};
      // Counter-clockwise seen from outside: the winding agrees with the outward normal.
      EXPECT_GT(cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2], 0.0f) << "face " << face << " triangle " << tri;
      // The box surrounds the origin, so a corner's position has a positive component along its
      // face's outward normal. For the first face that is 20.125.
      EXPECT_GT(p[0][0] * n[0] + p[0][1] * n[1] + p[0][2] * n[2], 0.0f) << "normal of face " << face << " points inward";
    }
    for (int j = 0; j < 6; ++j) {
      const Vertex& v = vertices[face * 6 + j];
      // Elements 2 to 4 of a Vertex are the normal. All six are compared as bits with those of the
      // face's first vertex.
      EXPECT_EQ(std::vector<std::uint32_t>(v.begin() + 2, v.begin() + 5),
                std::vector<std::uint32_t>(vertices[face * 6].begin() + 2, vertices[face * 6].begin() + 5))
          << "one normal per face";
      for (int c = 2; c < 5; ++c) {
        // The float comparison lets both zeros through, and the bit comparison below then rejects
        // -0.
        if (AsFloat(v[c]) == 0.0f) {
          EXPECT_EQ(v[c], 0u) << "normal zeros are +0, face " << face;
        }
      }
      // The set merges equal positions, so the 36 vertices must shrink to the 8 corners checked
      // after the loop. A corner that differed in a single bit would raise that count.
      corners.insert({v[5], v[6], v[7]});
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(lo[c], AsFloat(v[5 + c]));
        hi[c] = std::max(hi[c], AsFloat(v[5 + c]));
      }
      // s and t lie within a millionth of the region's edges on the 1/256 grid.
      const float s = AsFloat(v[0]), t = AsFloat(v[1]);
      const int* g = kBoxRegions[face];
      // A coordinate may sit on either edge of its region, so the nearer one counts. For s =
      // 0.269531 and edge 69/256 = 0.26953125 the distance is about 2.5e-7.
      const double ds = std::min(std::fabs(s - g[0] / 256.0), std::fabs(s - g[1] / 256.0));
      const double dt = std::min(std::fabs(t - g[2] / 256.0), std::fabs(t - g[3] / 256.0));
      EXPECT_LT(ds, 1e-6) << "face " << face << " vertex " << j;
      EXPECT_LT(dt, 1e-6) << "face " << face << " vertex " << j;
      // These bounds are the six-place forms of 3/256 and 255/256, the outermost grid lines the
      // regions use.
      EXPECT_GE(std::min(s, t), 0.011719f);
      EXPECT_LE(std::max(s, t), 0.996094f);
    }
  }
  EXPECT_EQ(corners.size(), 8u);
  // The extremes must equal the class's constants exactly, so the bounds can be neither too small
  // nor padded.
  const float want_lo[3] = {::Test::MIN_X, ::Test::MIN_Y, ::Test::MIN_Z};
  const float want_hi[3] = {::Test::MAX_X, ::Test::MAX_Y, ::Test::MAX_Z};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lo[c], want_lo[c]);
    EXPECT_EQ(hi[c], want_hi[c]);
  }
  // Exact comparison works because these sizes are multiples of 1/8, which a float holds without
  // rounding: 19.875 + 19.875 = 39.75.
  EXPECT_EQ(::Test::MAX_Y - ::Test::MIN_Y, 39.75f);
  EXPECT_EQ(::Test::SIZE_Y, 39.75f);
  EXPECT_EQ(::Test::SIZE_X, 40.25f);
  EXPECT_EQ(::Test::SIZE_Z, 40.25f);
}

// ---- the sphere ---------------------------------------------------------

// cos(30° n) in quarters, exactly: q/4, times sqrt(3) where `root`.
struct Exact {
  int q;
  bool root;
};
// Entry 1 is {2, true}, that is 2/4 * sqrt(3) = 0.866, the cosine of 30°. Keeping the values as
// integers leaves rounding out until the final bit patterns are chosen.
Exact Cos30(int n) {
  static const Exact table[12] = {{4, false}, {2, true}, {2, false}, {0, false}, {-2, false}, {-2, true},
                                  {-4, false}, {-2, true}, {-2, false}, {0, false}, {2, false}, {2, true}};
  // In C++ the remainder of a negative number is not positive, so 12 is added before the second
  // remainder. For n = -3 the index is -3 + 12 = 9, which holds cos(-90°) = 0.
  return table[((n % 12) + 12) % 12];
}
// Uses sin(a) = cos(a - 90°), with 90° being three steps.
Exact Sin30(int n) { return Cos30(n - 3); }
// The product of two quarters is in sixteenths, so dividing by 4 returns it to quarters. Two roots
// multiply to 3: cos 30° squared gives 2 * 2 * 3 / 4 = 3, or 0.75. One root survives: cos 30° *
// cos 60° gives {1, true}, or 0.433013.
Exact Mul(Exact a, Exact b) { return {a.q * b.q * (a.root && b.root ? 3 : 1) / 4, a.root != b.root}; }

// The six-place floats of a unit component and of 39.75 times it.
std::uint32_t NormalBits(Exact e) {
  // The key is twice |q| plus one for a root, so {2, true} becomes 5. Zero is handled first
  // because Mul can return {0, true}. The sign is dropped here, and Expected puts it back.
  switch (e.q == 0 ? 0 : std::abs(e.q) * 2 + e.root) {
    case 0: return 0;
    case 2: return 0x3E800000;  // 0.25
    case 3: return 0x3EDDB3E1;  // 0.433013
    case 4: return 0x3F000000;  // 0.5
    case 5: return 0x3F5DB3D0;  // 0.866025
    case 6: return 0x3F400000;  // 0.75
    case 8: return 0x3F800000;  // 1
  }
  ADD_FAILURE() << "no such component";
  return 0;
}
// Uses the same key as NormalBits. The positions are rounded from the exact product, not from the
// rounded normal: 39.75 * 0.433013 would give 17.212267 instead of 17.212255.
std::uint32_t PositionBits(Exact e) {
  switch (e.q == 0 ? 0 : std::abs(e.q) * 2 + e.root) {
    case 0: return 0;
    case 2: return U(9.9375f);
    case 3: return 0x4189B2B3;  // 17.212255
    case 4: return U(19.875f);
    case 5: return 0x4209B2B3;  // 34.424510
    case 6: return U(29.8125f);
    case 8: return U(39.75f);
  }
  ADD_FAILURE() << "no such component";
  return 0;
}

// The six-place floats of k/12 and of i/6.
constexpr std::uint32_t kS[13] = {0x00000000, 0x3DAAAA7E, 0x3E2AAAC1, 0x3E800000, 0x3EAAAA9F,
                                  0x3ED55561, 0x3F000000, 0x3F155550, 0x3F2AAAB0, 0x3F400000,
                                  0x3F555550, 0x3F6AAAB0, 0x3F800000};
// The entries differ from one another, as those of kS do, which lets PointOf turn a texture
// coordinate back into an index.
constexpr std::uint32_t kT[7] = {0x00000000, 0x3E2AAAC1, 0x3EAAAA9F, 0x3F000000,
                                 0x3F2AAAB0, 0x3F555550, 0x3F800000};

// The vertex of grid point (ring i, segment k), worked out exactly.
Vertex Expected(int i, int k) {
  // Ring 0 is the north pole at +90° with t = 0, ring 3 the equator, and ring 6 the south pole at
  // -90°.
  const int phi = 3 - i;  // latitude in steps of 30°
  // The unit direction with y pointing up. For ring 5, segment 1, phi is -2, so x = {1, true}, y =
  // {-2, true} and z = {1, false}: 0.433013, -0.866025 and 0.25, as in row 2 of
  // TabledRowsAndCounts.
  const Exact d[3] = {Mul(Cos30(phi), Cos30(k)), Sin30(phi), Mul(Cos30(phi), Sin30(k))};
  Vertex v{kS[k], kT[i]};
  for (int c = 0; c < 3; ++c) {
    // Only x at segment 9 of rings 1 to 5 is negative zero.
    const bool negative = d[c].q < 0 || (d[c].q == 0 && c == 0 && k == 9 && i >= 1 && i <= 5);
    // The tabled patterns have a clear sign bit, so setting the top bit negates them. It is also
    // the one way to get -0, which an integer q cannot express.
    v[2 + c] = NormalBits(d[c]) | (negative ? 0x80000000u : 0u);
    v[5 + c] = PositionBits(d[c]) | (negative ? 0x80000000u : 0u);
  }
  return v;
}

// Ring i runs from 0 to 6 and segment k from 0 to 12. Segment 12 lies at the place of segment 0
// but carries s = 1.
struct GridPoint {
  int i, k;
  bool operator==(const GridPoint&) const = default;
};

// The order of the 360 points: caps south, north per segment, then the bands.
std::vector<GridPoint> SphereOrder() {
  // The caps give 12 * 6 = 72 points and the four bands 4 * 12 * 6 = 288. The quad at band b,
  // segment k therefore starts at vertex 72 + 72b + 6k, for example 150 for b = 1, k = 1.
  std::vector<GridPoint> order;
  // The north triangle names k + 1 before k, the reverse of the south one, because both must wind
  // counter-clockwise seen from outside.
  for (int k = 0; k < 12; ++k)
    order.insert(order.end(), {{6, k}, {5, k}, {5, k + 1}, {0, k}, {1, k + 1}, {1, k}});
  for (int b = 0; b < 4; ++b) {
    // Bands climb from south to north: b = 0 joins rings 5 and 4, b = 3 joins rings 2 and 1.
    const int l = 5 - b, u = 4 - b;
    for (int k = 0; k < 12; ++k) {
      // The quads' diagonals alternate like a chessboard. An even sum cuts from (l, k) to (u, k +
      // 1), an odd one from (u, k) to (l, k + 1).
      if ((k + b) % 2 == 0)
        order.insert(order.end(), {{l, k}, {u, k}, {u, k + 1}, {l, k}, {u, k + 1}, {l, k + 1}});
      else
        order.insert(order.end(), {{l, k}, {u, k}, {l, k + 1}, {u, k}, {u, k + 1}, {l, k + 1}});
    }
  }
  return order;
}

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
  // 1 glBegin + 5 material calls + 360 * 3 vertex calls + 1 glEnd = 1087.
  ASSERT_EQ(calls().size(), 1087u);
  ExpectMaterial(calls(), {{{0.2f, 0.2f, 0.2f, 1}, {0.501961f, 0.501961f, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 1}}});
  EXPECT_EQ(calls()[2].args[2], 0x3E4CCCCDu);                  // 0.2
  EXPECT_EQ(calls()[3].args[2], 0x3F008084u);                  // 0.501961, not 128/255
  EXPECT_EQ(calls()[3].args[3], 0x3F008084u);
  EXPECT_EQ(calls()[1086].name, "glEnd");
}

TEST_F(SphereStream, EveryVertexFollowsTheGridRule) {
  const auto order = SphereOrder();
  for (int n = 0; n < 360; ++n) {
    const GridPoint p = PointOf(vertices[n]);
    EXPECT_EQ(p, order[n]) << "vertex " << n << " is point (" << p.i << ", " << p.k << ")";
    // PointOf found no match in a table, and Expected would read beyond kS or kT.
    if (p.i > 6 || p.k > 12) continue;
    // The expected value is built from the recorded point and not from order[n], so a vertex that
    // is merely out of place fails the order check alone.
    EXPECT_EQ(vertices[n], Expected(p.i, p.k)) << "vertex " << n << " at (" << p.i << ", " << p.k << ")";
  }
}

TEST_F(SphereStream, TabledRowsAndCounts) {
  // Vertices 0 to 5 and 359, value by value.
  const std::pair<int, std::array<std::uint32_t, 8>> rows[] = {
      {0, {0, 0x3F800000, 0, 0xBF800000, 0, 0, U(-39.75f), 0}},
      {1, {0, 0x3F555550, 0x3F000000, 0xBF5DB3D0, 0, U(19.875f), 0xC209B2B3, 0}},
      {2, {0x3DAAAA7E, 0x3F555550, 0x3EDDB3E1, 0xBF5DB3D0, 0x3E800000, 0x4189B2B3, 0xC209B2B3, U(9.9375f)}},
      {3, {0, 0, 0, 0x3F800000, 0, 0, U(39.75f), 0}},
      {4, {0x3DAAAA7E, 0x3E2AAAC1, 0x3EDDB3E1, 0x3F5DB3D0, 0x3E800000, 0x4189B2B3, 0x4209B2B3, U(9.9375f)}},
      {5, {0, 0x3E2AAAC1, 0x3F000000, 0x3F5DB3D0, 0, U(19.875f), 0x4209B2B3, 0}},
      {359, {0x3F800000, 0x3EAAAA9F, 0x3F5DB3D0, 0x3F000000, 0, 0x4209B2B3, U(19.875f), 0}},
  };
  // Vertex 359 ends band 3 at segment 11, where k + b = 14 is even, so it is point (2, 12) on the
  // seam.
  for (const auto& [n, want] : rows) EXPECT_EQ(vertices[n], (Vertex{want})) << "vertex " << n;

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

  // Five rings of 12 places and two poles give 62 positions. Texture coordinates split them
  // further: five rings of 13 segments and 12 values of s at each pole give 65 + 24 = 89 distinct
  // vertices.
  std::set<std::array<std::uint32_t, 3>> positions;
  std::set<Vertex> distinct;
  int negative_zeros = 0, negative_zero_vertices = 0;
  // Zero is a valid start here because the sphere surrounds the origin.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (const Vertex& v : vertices) {
    positions.insert({v[5], v[6], v[7]});
    distinct.insert(v);
    // Each such vertex has two negative zeros, the x of its normal and the x of its position.
    // Rings 1 to 5 meet segment 9 in 24 band vertices and 4 cap vertices, so 28 vertices hold 56
    // of them.
    const int here = static_cast<int>(std::count(v.begin(), v.end(), 0x80000000u));
    negative_zeros += here;
    if (here) {
      negative_zero_vertices++;
      const GridPoint p = PointOf(v);
      EXPECT_EQ(p.k, 9);
      EXPECT_TRUE(p.i >= 1 && p.i <= 5);
      EXPECT_EQ(v[2], 0x80000000u);
      EXPECT_EQ(v[5], 0x80000000u);
    }
    // A pole takes its s from the segment its triangle starts at, which ends at 11, so s = 1 does
    // not occur there.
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

  // The seam repeats segment 0 bit for bit, with s = 1.
  for (const Vertex& v : vertices) {
    // Picks out the seam vertices by their s. They must match segment 0 in all else, or a gap or
    // shading edge could show where the texture wraps.
    if (v[0] != 0x3F800000u) continue;
    const GridPoint p = PointOf(v);
    Vertex seg0 = Expected(p.i, 0);
    seg0[0] = 0x3F800000u;
    EXPECT_EQ(v, seg0) << "seam at ring " << p.i;
  }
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
class Frame : public ModelStream {};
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
  // The angles include a negative one beyond a full turn and one of a million degrees, so wrapping
  // or clamping before glRotatef would show.
  m.x = 1.5f; m.y = -2.25f; m.z = -2000.0f;
  m.rot_x = 0.01f; m.rot_y = -370.5f; m.rot_z = 1e6f;
  const std::vector<Call> head = {
      {"glPushMatrix", {}},
      {"glTranslatef", {F(1.5f), F(-2.25f), F(-2000.0f)}},
      {"glRotatef", {F(0.01f), F(1), F(0), F(0)}},
      {"glRotatef", {F(-370.5f), F(0), F(1), F(0)}},
      {"glRotatef", {F(1e6f), F(0), F(0), F(1)}},
      {"glBindTexture", {GL_TEXTURE_2D, 7}},
  };
  // An ASSERT in the lambda leaves the lambda alone, so each use is followed by its own size
  // check.
  auto expect_head = [&](const std::vector<Call>& got) {
    ASSERT_GE(got.size(), head.size() + 1);
    for (std::size_t j = 0; j < head.size(); ++j) {
      EXPECT_EQ(got[j].name, head[j].name) << "step " << j + 1;
      EXPECT_EQ(got[j].args, head[j].args) << "step " << j + 1;
    }
    EXPECT_EQ(got.back().name, "glPopMatrix");
    EXPECT_TRUE(got.back().args.empty());
  };

  // No list: the geometry itself, between the bind and the pop.
  m.Render(7);
  std::vector<Call> immediate = this->calls();
  expect_head(immediate);
  // Six calls before the geometry and one glPopMatrix after it make the 7, which gives 122 calls
  // for Test and 1094 for Test2. The geometry starts at index 6.
  ASSERT_EQ(immediate.size(), 7 + Model<TypeParam>::kGeometryCalls);
  glrecord::Clear();
  TypeParam::Geometry();
  const std::vector<Call> geometry = this->calls();
  for (std::size_t j = 0; j < geometry.size(); ++j) {
    EXPECT_EQ(immediate[6 + j].name, geometry[j].name) << "call " << 6 + j;
    EXPECT_EQ(immediate[6 + j].args, geometry[j].args) << "call " << 6 + j;
  }

  // A list: eight calls, the seventh calling it.
  TypeParam::display_list = 42;
  glrecord::Clear();
  m.Render(7);
  const std::vector<Call> listed = this->calls();
  expect_head(listed);
  ASSERT_EQ(listed.size(), 8u);
  EXPECT_EQ(listed[6].name, "glCallList");
  EXPECT_EQ(listed[6].args, (Args{42}));

  // A fresh instance still translates by zero and rotates by zero.
  glrecord::Clear();
  // The static list is still 42, so this new instance also sends eight calls. A zero offset, zero
  // angles and texture 0 are sent and not skipped.
  TypeParam().Render(0);
  ASSERT_EQ(this->calls().size(), 8u);
  EXPECT_EQ(this->calls()[1].args, (Args{0, 0, 0}));
  for (int r = 2; r <= 4; ++r) EXPECT_EQ(this->calls()[r].args[0], 0u);
  EXPECT_EQ(this->calls()[5].args, (Args{GL_TEXTURE_2D, 0}));
}

TYPED_TEST(Frame, CreateDisplayListCompilesTheGeometryOnce) {
  glrecord::SetGenListsAnswer(5);
  EXPECT_EQ(TypeParam::CreateDisplayList(), 1);
  EXPECT_EQ(TypeParam::display_list, 5);
  const std::vector<Call> compiled = this->calls();
  // The three extra calls are glGenLists, glNewList and glEndList, so the geometry starts at index
  // 2.
  ASSERT_EQ(compiled.size(), 3 + Model<TypeParam>::kGeometryCalls);
  EXPECT_EQ(compiled[0].name, "glGenLists");
  EXPECT_EQ(compiled[0].args, (Args{1}));
  EXPECT_EQ(compiled[1].name, "glNewList");
  EXPECT_EQ(compiled[1].args, (Args{5, GL_COMPILE}));
  EXPECT_EQ(compiled.back().name, "glEndList");
  glrecord::Clear();
  TypeParam::Geometry();
  for (std::size_t j = 0; j < this->calls().size(); ++j) {
    EXPECT_EQ(compiled[2 + j].name, this->calls()[j].name);
    EXPECT_EQ(compiled[2 + j].args, this->calls()[j].args);
  }
}

TYPED_TEST(Frame, CreateDisplayListRefusesNamesZeroAnd1281) {
  // glGenLists returns 0 when it fails, and 1281 is the classes' own mark for no list, so storing
  // that name would make a real list look absent.
  for (std::uint32_t answer : {0u, 1281u}) {
    TypeParam::display_list = 1281;
    glrecord::Clear();
    glrecord::SetGenListsAnswer(answer);
    EXPECT_EQ(TypeParam::CreateDisplayList(), 0) << "answer " << answer;
    EXPECT_EQ(TypeParam::display_list, 1281) << "answer " << answer;
    // A lone glGenLists shows that the refusal comes before glNewList, so no list is left open.
    ASSERT_EQ(this->calls().size(), 1u) << "answer " << answer;
    EXPECT_EQ(this->calls()[0].name, "glGenLists");
    // Still no list: Render draws in immediate mode.
    glrecord::Clear();
    TypeParam().Render(3);
    EXPECT_EQ(this->calls().size(), 7 + Model<TypeParam>::kGeometryCalls);
  }
}

// Geometry must leave nothing behind that changes its next run, since a compiled list and
// immediate drawing are expected to match.
TYPED_TEST(Frame, TwoGeometryCallsSendIdenticalStreams) {
  TypeParam::Geometry();
  const std::vector<Call> first = this->calls();
  glrecord::Clear();
  TypeParam::Geometry();
  ASSERT_EQ(this->calls().size(), first.size());
  for (std::size_t j = 0; j < first.size(); ++j) {
    EXPECT_EQ(this->calls()[j].name, first[j].name) << "call " << j;
    EXPECT_EQ(this->calls()[j].args, first[j].args) << "call " << j;
  }
}

TEST_F(ModelStream, EachClassKeepsItsOwnList) {
  glrecord::SetGenListsAnswer(9);
  ASSERT_EQ(::Test::CreateDisplayList(), 1);
  EXPECT_EQ(::Test::display_list, 9);
  EXPECT_EQ(Test2::display_list, 1281);
  glrecord::Clear();
  // Test2 still has no list of its own, so it draws its full geometry although Test has compiled
  // one.
  Test2().Render(2);
  EXPECT_EQ(calls().size(), 7 + Model<Test2>::kGeometryCalls);
  glrecord::Clear();
  ::Test().Render(1);
  ASSERT_EQ(calls().size(), 8u);
  EXPECT_EQ(calls()[6].args, (Args{9}));
}

}  // namespace

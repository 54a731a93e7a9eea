// The models drawn by Mesa in a real window: what the pictures show, and what
// Render leaves behind in the OpenGL state.

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "models/Test.h"
#include "models/Test2.h"
#include "tests/support/gl_window.h"
#include "tools/box_regions.h"

namespace {

constexpr int kSize = 256;  // window width and height, pixels

testgl::Window* window = nullptr;

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { window = new testgl::Window(kSize, kSize); }
  void TearDown() override {
    delete window;
    window = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

using Pixels = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

Rgb At(const Pixels& p, int column, int row) {
  const std::size_t i = (static_cast<std::size_t>(row) * kSize + column) * 4;
  return {p[i], p[i + 1], p[i + 2]};
}

// The texel colour that marks quadrant q (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) of face f's region.
Rgb Mark(int face, int quadrant) { return {40 * (face + 1), 50 * (quadrant + 1), 255}; }

// A 256 x 256 texture, grey except for the six regions, each painted in four
// marked quadrants; row 0 is t = 0.
GLuint RegionTexture(bool mipmaps) {
  std::vector<std::uint8_t> image(kSize * kSize * 4, 128);
  for (int face = 0; face < 6; ++face) {
    const BoxRegion& r = kBoxRegions[face];
    for (int row = r.t0; row < r.t1; ++row)
      for (int col = r.s0; col < r.s1; ++col) {
        const int quadrant = (col * 2 >= r.s0 + r.s1 ? 1 : 0) + (row * 2 >= r.t0 + r.t1 ? 2 : 0);
        const Rgb c = Mark(face, quadrant);
        std::uint8_t* t = &image[(static_cast<std::size_t>(row) * kSize + col) * 4];
        t[0] = static_cast<std::uint8_t>(c[0]);
        t[1] = static_cast<std::uint8_t>(c[1]);
        t[2] = static_cast<std::uint8_t>(c[2]);
        t[3] = 255;
      }
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (mipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return name;
}

// Every test starts from OpenGL's defaults, a cleared window and no lists.
class ModelRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ::Test::display_list = 1281;
    Test2::display_list = 1281;
    for (GLenum cap : {GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL, GL_TEXTURE_2D, GL_CULL_FACE,
                       GL_DEPTH_TEST, GL_BLEND})
      glDisable(cap);
    glCullFace(GL_BACK);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClearColor(0, 0, 0, 0);
    Clear();
    Ortho();
  }
  void TearDown() override {
    ::Test::display_list = 1281;
    Test2::display_list = 1281;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  static void Clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
  // Parallel projection, 4 pixels a unit, the eye space origin at the centre.
  static void Ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-32, 32, -32, 32, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

// ---- pictures -------------------------------------------------------------

struct FaceView {
  const char* face;
  double eye[3], up[3];
  bool mirror_left_right, mirror_top_bottom;
};

// Each face seen from outside, with its own up direction.
constexpr FaceView kFaceViews[6] = {
    {"+Z", {0, 0, 100}, {0, 1, 0}, false, false},
    {"+X", {100, 0, 0}, {0, 1, 0}, true, false},
    {"-Z", {0, 0, -100}, {0, 1, 0}, false, false},
    {"-X", {-100, 0, 0}, {0, 1, 0}, false, false},
    {"+Y", {0, 100, 0}, {0, 0, -1}, false, false},
    {"-Y", {0, -100, 0}, {0, 0, 1}, false, true},
};

TEST_F(ModelRender, EachBoxFaceShowsItsRegionUprightOrMirrored) {
  const GLuint texture = RegionTexture(false);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  for (int face = 0; face < 6; ++face) {
    const FaceView& v = kFaceViews[face];
    Clear();
    glLoadIdentity();
    gluLookAt(v.eye[0], v.eye[1], v.eye[2], 0, 0, 0, v.up[0], v.up[1], v.up[2]);
    ::Test().Render(static_cast<std::int32_t>(texture));
    const Pixels p = window->ReadPixels();
    // Screen quadrants, 10 units from the face's centre.
    for (int screen = 0; screen < 4; ++screen) {
      const int column = kSize / 2 + (screen & 1 ? 40 : -40);
      const int row = kSize / 2 + (screen & 2 ? 40 : -40);
      const int shown = screen ^ (v.mirror_left_right ? 1 : 0) ^ (v.mirror_top_bottom ? 2 : 0);
      EXPECT_EQ(At(p, column, row), Mark(face, shown)) << "face " << v.face << ", screen quadrant " << screen;
    }
    // The face fills 40.25 by 39.75 or 40.25 units, centred: 4 pixels a unit.
    EXPECT_NE(At(p, kSize / 2 - 78, kSize / 2 - 78), (Rgb{0, 0, 0})) << v.face;
    EXPECT_EQ(At(p, kSize / 2 - 84, kSize / 2 - 84), (Rgb{0, 0, 0})) << v.face;
  }
  glDeleteTextures(1, &texture);
}

// Additive blending counts how many triangles cover each pixel.
void CountLayers() {
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glColor3ub(64, 64, 64);
}

// The largest number of layers on any pixel, and the number at the centre.
std::pair<int, int> Layers(const Pixels& p) {
  int most = 0;
  for (std::size_t i = 0; i < p.size(); i += 4) most = std::max(most, (p[i] + 32) / 64);
  return {most, (At(p, kSize / 2, kSize / 2)[0] + 32) / 64};
}

template <class M>
void ExpectFrontFacingOutsideCulledInside(const char* name) {
  CountLayers();
  glEnable(GL_CULL_FACE);
  const double outside[][3] = {{0, 0, 100}, {0, 0, -100}, {100, 0, 0}, {-100, 0, 0}, {0, 100, 0},
                               {0, -100, 0}, {70, 50, 60}, {-60, -70, 50}, {50, -40, -80}, {-45, 80, -55}};
  for (const auto& e : outside) {
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(e[0], e[1], e[2], 0, 0, 0, e[1] == 0 ? 0 : 1, e[1] == 0 ? 1 : 0, 0);
    M().Render(0);
    // Seen from outside a convex model, the front faces cover it exactly once.
    EXPECT_EQ(Layers(window->ReadPixels()), (std::pair{1, 1}))
        << name << " from (" << e[0] << ", " << e[1] << ", " << e[2] << ")";
  }

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(100, 1, 0.5, 1000);
  glMatrixMode(GL_MODELVIEW);
  const double inside[][6] = {{0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0},
                              {-1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1}, {0, -1, 0, 0, 0, 1}};
  for (const auto& d : inside) {
    glLoadIdentity();
    gluLookAt(0, 0, 0, d[0], d[1], d[2], d[3], d[4], d[5]);
    glClear(GL_COLOR_BUFFER_BIT);
    M().Render(0);
    EXPECT_EQ(Layers(window->ReadPixels()).first, 0) << name << " seen from inside";
    // Without culling the same view is covered: the test sees the faces at all.
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    M().Render(0);
    EXPECT_EQ(Layers(window->ReadPixels()).second, 1) << name << " seen from inside, no culling";
    glEnable(GL_CULL_FACE);
  }
}

TEST_F(ModelRender, FrontFacingFromOutsideCulledFromInside) {
  ExpectFrontFacingOutsideCulledInside<::Test>("box");
  ExpectFrontFacingOutsideCulledInside<Test2>("sphere");
}

// The scene's render state (lit, mipmapped texture, culling) but for colour
// material: under it Mesa lets a list's ambient and diffuse material override
// the colour, where immediate mode leaves them to the colour, so the two
// branches differ there by the driver alone. Without it both apply the whole
// material, and the models' streams alone decide the picture.
void SceneState(GLuint texture) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45, 1, 1, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_CULL_FACE, GL_LIGHTING, GL_LIGHT0})
    glEnable(cap);
  const GLfloat direction[4] = {0.3f, 0.6f, 0.75f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glBindTexture(GL_TEXTURE_2D, texture);
}

// A few boxes and the sphere, each turned its own way.
void DrawField(GLuint box_texture, GLuint sphere_texture) {
  Test2 sphere;
  sphere.y = 60;
  sphere.z = -300;
  sphere.rot_y = -33.3f;
  sphere.Render(static_cast<std::int32_t>(sphere_texture));
  for (int n = 0; n < 6; ++n) {
    ::Test box;
    box.x = -90.0f + 36.0f * n;
    box.y = -30.0f + 7.0f * n;
    box.z = -260.0f - 20.0f * n;
    box.rot_x = 17.0f * n + 5;
    box.rot_y = -23.0f * n + 40;
    box.rot_z = 11.5f * n;
    box.Render(static_cast<std::int32_t>(box_texture));
  }
}

std::array<GLfloat, 9> FrontMaterial() {
  std::array<GLfloat, 9> m{};
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, &m[0]);
  glGetMaterialfv(GL_FRONT, GL_EMISSION, &m[4]);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &m[8]);
  return m;
}

TEST_F(ModelRender, DisplayListAndImmediateModeDrawTheSamePixels) {
  const GLuint box_texture = RegionTexture(true);
  const GLuint sphere_texture = RegionTexture(true);
  SceneState(box_texture);
  DrawField(box_texture, sphere_texture);
  const Pixels immediate = window->ReadPixels();

  // Compiling draws nothing and sets no material: the sphere's stays current,
  // where running the box's geometry would have put its own in its place.
  Test2().Render(static_cast<std::int32_t>(sphere_texture));
  const Pixels before = window->ReadPixels();
  const std::array<GLfloat, 9> sphere_material = FrontMaterial();
  EXPECT_EQ(sphere_material[4 + 1], 1.0f) << "the sphere's yellow emission";
  glPushMatrix();
  glTranslatef(0, 0, -150);  // where a box drawn now would show
  ASSERT_EQ(::Test::CreateDisplayList(), 1);
  EXPECT_EQ(FrontMaterial(), sphere_material) << "compiling the box set its material";
  EXPECT_TRUE(window->ReadPixels() == before) << "compiling the box drew it";
  ASSERT_EQ(Test2::CreateDisplayList(), 1);
  EXPECT_TRUE(window->ReadPixels() == before) << "compiling the sphere drew it";
  glPopMatrix();
  EXPECT_NE(::Test::display_list, 1281);
  EXPECT_NE(Test2::display_list, ::Test::display_list);

  Clear();
  DrawField(box_texture, sphere_texture);
  const Pixels listed = window->ReadPixels();
  std::size_t differing = 0, lit = 0;
  for (std::size_t i = 0; i < immediate.size(); ++i) {
    differing += immediate[i] != listed[i];
    lit += immediate[i] != 0;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(lit, immediate.size() / 10) << "the field is drawn";
  glBindTexture(GL_TEXTURE_2D, 0);
  const GLuint textures[2] = {box_texture, sphere_texture};
  glDeleteTextures(2, textures);
}

// ---- state ----------------------------------------------------------------

// Where Render carries the model point (1, 0, 0), read by feedback: a list of
// one point stands in for the class's geometry.
template <class M>
std::array<float, 3> CarryUnitX(float x, float y, float z, float rot_x, float rot_y, float rot_z) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kSize, 0, kSize, -kSize, kSize);  // window coordinates are eye x and y
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLuint point = glGenLists(1);
  glNewList(point, GL_COMPILE);
  glBegin(GL_POINTS);
  glVertex3f(1, 0, 0);
  glEnd();
  glEndList();
  M::display_list = static_cast<std::int32_t>(point);
  M model;
  model.x = x; model.y = y; model.z = z;
  model.rot_x = rot_x; model.rot_y = rot_y; model.rot_z = rot_z;
  GLfloat feedback[16] = {};
  glFeedbackBuffer(16, GL_3D, feedback);
  glRenderMode(GL_FEEDBACK);
  model.Render(0);
  const GLint used = glRenderMode(GL_RENDER);
  M::display_list = 1281;
  glDeleteLists(point, 1);
  EXPECT_EQ(used, 4);
  EXPECT_EQ(feedback[0], static_cast<GLfloat>(GL_POINT_TOKEN));
  // Window depth back to eye z for the range -256 to 256.
  return {feedback[1], feedback[2], static_cast<float>(kSize) * (1.0f - 2.0f * feedback[3])};
}

template <class M>
void ExpectRotationOrder(const char* name) {
  struct Case {
    float rot_x, rot_y, rot_z;
    std::array<float, 3> offset;  // where (1, 0, 0) lands, from the position
  };
  const Case cases[] = {
      {0, 0, 0, {1, 0, 0}},
      {90, 90, 0, {0, 1, 0}},   // about y first, then about x
      {90, 0, 90, {0, 0, 1}},   // about z first, then about x
      {0, 90, 90, {0, 1, 0}},   // about z first, then about y
      {450, 0, 0, {1, 0, 0}},   // angles are taken as they stand
  };
  for (const Case& c : cases) {
    const auto got = CarryUnitX<M>(100, 120, 5, c.rot_x, c.rot_y, c.rot_z);
    const float want[3] = {100 + c.offset[0], 120 + c.offset[1], 5 + c.offset[2]};
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(got[a], want[a], 1e-3) << name << " rotated " << c.rot_x << ", " << c.rot_y << ", " << c.rot_z
                                         << ", axis " << a;
  }
}

TEST_F(ModelRender, RotationsApplyAboutZThenYThenX) {
  ExpectRotationOrder<::Test>("box");
  ExpectRotationOrder<Test2>("sphere");
}

template <class M>
void ExpectRenderRestoresTheMatrix(const char* name, GLuint texture, GLuint other) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, -7, -400);
  glRotatef(33, 0.2f, 1, 0.4f);
  std::array<GLfloat, 16> before{}, after{};
  for (bool listed : {false, true}) {
    if (listed) {
      ASSERT_EQ(M::CreateDisplayList(), 1) << name;
    }
    glBindTexture(GL_TEXTURE_2D, other);
    glGetFloatv(GL_MODELVIEW_MATRIX, before.data());
    M model;
    model.x = 12; model.y = -5; model.z = 30;
    model.rot_x = 10; model.rot_y = 200; model.rot_z = -75;
    model.Render(static_cast<std::int32_t>(texture));
    glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), sizeof before)) << name << (listed ? ", list" : ", immediate");
    GLint bound = 0, mode = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(bound, static_cast<GLint>(texture)) << name;
    EXPECT_EQ(mode, GL_MODELVIEW) << name;
  }
}

TEST_F(ModelRender, RenderRestoresTheMatrixAndLeavesItsTextureBound) {
  const GLuint texture = RegionTexture(false), other = RegionTexture(false);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  ExpectRenderRestoresTheMatrix<::Test>("box", texture, other);
  ExpectRenderRestoresTheMatrix<Test2>("sphere", texture, other);
  const GLuint textures[2] = {texture, other};
  glDeleteTextures(2, textures);
}

}  // namespace

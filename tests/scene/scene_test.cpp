// The main module's command streams: Init, the field it builds, the frames of
// Display and the module body, on the recording GL library with the display
// side of the platform stood in for.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene/cubefield2.h"
#include "tests/glrecord/glrecord.h"
#include "tests/standins/standins.h"
#include "tests/scene/program_standins.h"

namespace {

using glrecord::Bits;
using glrecord::Call;
using Calls = std::vector<Call>;

std::uint64_t I(std::int64_t v) { return static_cast<std::uint64_t>(v); }

std::size_t CountNamed(const Calls& calls, const std::string& name) {
  std::size_t n = 0;
  for (const Call& c : calls) n += c.name == name;
  return n;
}

// Index of the first call named `name` at or after `from`; calls.size() if none.
std::size_t Find(const Calls& calls, const std::string& name, std::size_t from = 0) {
  while (from < calls.size() && calls[from].name != name) ++from;
  return from;
}

// A box's Render when its class has display list `list`.
Calls BoxRender(float x, float y, float z, float rx, float ry, float rz, std::uint64_t texture,
                std::uint64_t list) {
  return {{"glPushMatrix", {}},
          {"glTranslatef", {Bits(x), Bits(y), Bits(z)}},
          {"glRotatef", {Bits(rx), Bits(1.0f), Bits(0.0f), Bits(0.0f)}},
          {"glRotatef", {Bits(ry), Bits(0.0f), Bits(1.0f), Bits(0.0f)}},
          {"glRotatef", {Bits(rz), Bits(0.0f), Bits(0.0f), Bits(1.0f)}},
          {"glBindTexture", {GL_TEXTURE_2D, texture}},
          {"glCallList", {list}},
          {"glPopMatrix", {}}};
}

Call LightPosition(float x, float y, float z) {
  return {"glLightfv", {GL_LIGHT0, GL_POSITION, Bits(x), Bits(y), Bits(z), Bits(0.0f)}};
}

Calls Slice(const Calls& calls, std::size_t from, std::size_t n) {
  return Calls(calls.begin() + from, calls.begin() + from + n);
}

// The orbit as the frame defines it: theta = ang / 10 in double, each
// coordinate computed in double and narrowed on store.
constexpr double kDegree = 0.017453292519943295;
struct Orbit {
  float x, y, z;
};
Orbit OrbitAt(float frame_ang) {
  const double theta = static_cast<double>(frame_ang) / 10.0;
  return {static_cast<float>(500.0 * std::sin(theta * kDegree)),
          static_cast<float>(500.0 * std::cos(theta * kDegree)),
          static_cast<float>(-2000.0 + 1000.0 * std::sin(theta * kDegree))};
}

// Box i's height in the frame at `frame_ang`: -120 + 80 sin(ang + 0.5 i) degrees,
// in double, narrowed on store.
float HeightAt(float frame_ang, std::size_t box) {
  const double phase = static_cast<double>(frame_ang) + 0.5 * static_cast<double>(box);
  return static_cast<float>(-120.0 + 80.0 * std::sin(phase * kDegree));
}

float ColumnX(std::size_t box) { return -805.0f + 161.0f * static_cast<float>(box % 11); }
float RowZ(std::size_t box) { return -100.0f - 80.0f * static_cast<float>(box / 11); }

// Inside the fixture, plain `Test` names GoogleTest's base: the box is `::Test`.
// Every test starts as the program does: fresh globals, no display lists.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    list1 = new TList;
    light = Test2::Create();
  }
  void TearDown() override {
    delete list1;
    delete light;
    list1 = nullptr;
    light = nullptr;
  }

  // Everything but the two objects that the module body makes.
  void ResetState() {
    standins::Reset();
    standins::RecordTo(glrecord::Record);
    glrecord::Clear();
    glrecord::SetGenListsAnswer(1);
    ::Test::display_list = 1281;
    Test2::display_list = 1281;
    tid1 = 0;
    tid2 = 0;
    ang = 0.0f;
  }

  // Init, then a clean log for what follows.
  void InitAndClear() {
    Init();
    glrecord::Clear();
  }
};

TEST_F(SceneTest, InitSetsTheStateCompilesTheBoxAndLoadsBothTextures) {
  Init();
  const Calls& calls = glrecord::Calls();

  const Calls head = {
      {"glClearColor", {Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(1.0f)}},
      {"glMatrixMode", {GL_PROJECTION}},
      {"glLoadIdentity", {}},
      {"gluPerspective", {Bits(45.0), Bits(1.0), Bits(1.0), Bits(6000.0)}},
      {"glShadeModel", {GL_SMOOTH}},
      {"glEnable", {GL_DEPTH_TEST}},
      {"glEnable", {GL_COLOR_MATERIAL}},
      {"glEnable", {GL_TEXTURE_2D}},
      {"glEnable", {GL_CULL_FACE}},
      {"glEnable", {GL_LIGHTING}},
      {"glEnable", {GL_LIGHT0}},
      LightPosition(0.0f, 0.0f, 0.0f),
      {"glGenLists", {1}},
      {"glNewList", {1, GL_COMPILE}},
      {"glBegin", {GL_TRIANGLES}},
  };
  ASSERT_GT(calls.size(), head.size());
  EXPECT_EQ(Slice(calls, 0, head.size()), head);

  // After the list is compiled: the two textures in order, then the modelview matrix.
  const std::size_t end_list = Find(calls, "glEndList");
  ASSERT_LT(end_list, calls.size());
  const Calls tail = {
      {"LoadPixmap texture.png", {}}, {"GLTexFromPixmap", {1, 1}},
      {"LoadPixmap texture2.png", {}}, {"GLTexFromPixmap", {1, 1}},
      {"glMatrixMode", {GL_MODELVIEW}},
  };
  EXPECT_EQ(Calls(calls.begin() + end_list + 1, calls.end()), tail);

  EXPECT_EQ(tid1, 7);
  EXPECT_EQ(tid2, 8);
  EXPECT_EQ(::Test::display_list, 1);
  EXPECT_EQ(Test2::display_list, 1281);  // the sphere is never compiled
}

TEST_F(SceneTest, InitBuilds74RowsOf11BoxesFromTheNearestRow) {
  Init();
  ASSERT_EQ(list1->Count(), 814u);

  std::vector<::Test*> boxes;
  for (TListEnum e = list1->ObjectEnumerator(); e.HasNext();) {
    ::Test* box = dynamic_cast<::Test*>(e.NextObject());
    ASSERT_NE(box, nullptr);
    boxes.push_back(box);
  }

  struct Named {
    std::size_t index;
    float x, z;
  };
  for (const Named& n : {Named{0, -805.0f, -100.0f}, Named{10, 805.0f, -100.0f},
                         Named{11, -805.0f, -180.0f}, Named{813, 805.0f, -5940.0f}}) {
    SCOPED_TRACE(n.index);
    EXPECT_EQ(boxes[n.index]->x, n.x);
    EXPECT_EQ(boxes[n.index]->z, n.z);
  }

  // Box i: column i mod 11 at -805 + 161 j, row i div 11 at -100 - 80 r.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const ::Test& b = *boxes[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.x, ColumnX(i));
    EXPECT_EQ(b.y, -40.0f);
    EXPECT_EQ(b.z, RowZ(i));
    EXPECT_GT(b.z, -6000.0f);
    EXPECT_EQ(b.rot_x, 0.0f);
    EXPECT_EQ(b.rot_y, 0.0f);
    EXPECT_EQ(b.rot_z, 0.0f);
  }
}

TEST_F(SceneTest, FrameZeroPlacesTheSphereTheLightAndEveryBox) {
  InitAndClear();
  Display();
  const Calls& calls = glrecord::Calls();

  const Calls head = {
      {"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}},
      {"glLoadIdentity", {}},
      LightPosition(0.0f, 500.0f, -2000.0f),
      {"glPushMatrix", {}},
      {"glTranslatef", {Bits(0.0f), Bits(500.0f), Bits(-2000.0f)}},
      {"glRotatef", {Bits(0.0f), Bits(1.0f), Bits(0.0f), Bits(0.0f)}},
      {"glRotatef", {Bits(-0.1f), Bits(0.0f), Bits(1.0f), Bits(0.0f)}},
      {"glRotatef", {Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(1.0f)}},
      {"glBindTexture", {GL_TEXTURE_2D, 8}},
      {"glBegin", {GL_TRIANGLES}},  // the sphere has no list: immediate mode
  };
  ASSERT_GT(calls.size(), head.size());
  EXPECT_EQ(Slice(calls, 0, head.size()), head);
  EXPECT_EQ(Bits(light->rot_y), Bits(-0.1f));

  // The sphere's geometry holds no matrix call, so its pop is the first one.
  const std::size_t boxes_from = Find(calls, "glPopMatrix") + 1;
  ASSERT_EQ(calls.size() - boxes_from, 814u * 8 + 1);
  EXPECT_EQ(calls.back(), (Call{"Flip", {I(-1)}}));

  // Heights of the wave: -120 + 80 sin(0.5 i) degrees.
  struct Height {
    std::size_t box;
    float y;
  };
  const Height heights[] = {{0, -120.0f}, {1, -119.3018798828125f}, {180, -40.0f}, {540, -200.0f}};
  for (const Height& h : heights) {
    SCOPED_TRACE(h.box);
    EXPECT_EQ(Slice(calls, boxes_from + 8 * h.box, 8),
              BoxRender(ColumnX(h.box), h.y, RowZ(h.box), 0.01f, 0.02f, 0.01f, 7, 1));
  }
  // Every box in list order: at its place and height, tumbled once, drawn with
  // the boxes' texture from the list.
  for (std::size_t i = 0; i < 814; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slice(calls, boxes_from + 8 * i, 8),
              BoxRender(ColumnX(i), HeightAt(0.0f, i), RowZ(i), 0.01f, 0.02f, 0.01f, 7, 1));
  }
  EXPECT_EQ(ang, 1.0f);
}

TEST_F(SceneTest, EveryFrameSetsTheLightAndDrawsTheSphereBeforeAnyBox) {
  InitAndClear();
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    glrecord::Clear();
    Display();
    const Calls& calls = glrecord::Calls();
    const Orbit o = OrbitAt(static_cast<float>(frame));

    ASSERT_EQ(CountNamed(calls, "glLightfv"), 1u);
    const std::size_t lit = Find(calls, "glLightfv");
    const std::size_t sphere = Find(calls, "glBindTexture");
    const std::size_t first_box = Find(calls, "glCallList");
    EXPECT_EQ(lit, 2u);  // right after the clear and the identity
    EXPECT_EQ(calls[lit], LightPosition(o.x, o.y, o.z));
    ASSERT_LT(sphere, first_box);
    EXPECT_EQ(calls[sphere].args[1], 8u);
    ASSERT_LT(first_box, calls.size());
    EXPECT_EQ(CountNamed(calls, "glCallList"), 814u);
    // The wave moves on by 1 degree a frame.
    std::size_t box = 0;
    for (std::size_t i = Find(calls, "glPopMatrix") + 1; i < calls.size(); ++i) {
      if (calls[i].name != "glTranslatef") continue;
      EXPECT_EQ(calls[i].args[1], Bits(HeightAt(static_cast<float>(frame), box))) << "box " << box;
      ++box;
    }
    EXPECT_EQ(box, 814u);
    EXPECT_EQ(calls.back().name, "Flip");
  }
}

// The orbit and the spin over a whole turn. The boxes play no part in the
// sphere's motion, so the list is empty and each frame is the sphere alone.
TEST_F(SceneTest, SphereOrbitsAndSpinsOverThreeThousandSixHundredFrames) {
  struct Mark {
    int frame;
    float x, z;  // as the orbit formulas give them; exactly these floats
  };
  const Mark marks[] = {{0, 0.0f, -2000.0f}, {900, 500.0f, -1000.0f}, {2700, -500.0f, -3000.0f}};
  std::size_t next_mark = 0;

  for (int frame = 0; frame < 3600; ++frame) {
    glrecord::Clear();
    Display();
    const Orbit o = OrbitAt(static_cast<float>(frame));
    ASSERT_EQ(Bits(light->x), Bits(o.x)) << "frame " << frame;
    ASSERT_EQ(Bits(light->y), Bits(o.y)) << "frame " << frame;
    ASSERT_EQ(Bits(light->z), Bits(o.z)) << "frame " << frame;
    ASSERT_EQ(glrecord::Calls()[2], LightPosition(o.x, o.y, o.z)) << "frame " << frame;

    if (next_mark < std::size(marks) && marks[next_mark].frame == frame) {
      SCOPED_TRACE(frame);
      EXPECT_EQ(light->x, marks[next_mark].x);
      EXPECT_EQ(light->z, marks[next_mark].z);
      ++next_mark;
    }
  }
  EXPECT_EQ(next_mark, std::size(marks));
  EXPECT_EQ(light->rot_y, -360.01275634765625f);  // 3600 single-precision steps of -0.1
  EXPECT_EQ(light->rot_x, 0.0f);
  EXPECT_EQ(light->rot_z, 0.0f);
  EXPECT_EQ(ang, 3600.0f);
}

TEST_F(SceneTest, AnElementThatIsNotATestIsSkippedWithoutMovingThePhase) {
  ::Test* first = ::Test::Create();
  Test2* stranger = Test2::Create();
  ::Test* second = ::Test::Create();
  list1->AddLast(first);
  list1->AddLast(stranger);
  list1->AddLast(second);
  tid1 = 7;
  tid2 = 8;
  ::Test::display_list = 5;  // as after Init

  Display();
  const Calls& calls = glrecord::Calls();
  const std::size_t boxes_from = Find(calls, "glPopMatrix") + 1;
  ASSERT_EQ(calls.size() - boxes_from, 2u * 8 + 1);  // two boxes and the Flip: the stranger is not drawn
  EXPECT_EQ(Slice(calls, boxes_from, 8), BoxRender(0.0f, -120.0f, 0.0f, 0.01f, 0.02f, 0.01f, 7, 5));
  // Phase 0.5: the box right after the first one in line.
  EXPECT_EQ(Slice(calls, boxes_from + 8, 8),
            BoxRender(0.0f, -119.3018798828125f, 0.0f, 0.01f, 0.02f, 0.01f, 7, 5));
  EXPECT_EQ(second->y, -119.3018798828125f);
  EXPECT_EQ(second->rot_y, 0.02f);
  EXPECT_EQ(stranger->y, 0.0f);
  EXPECT_EQ(stranger->rot_x, 0.0f);
}

// The module body, run to its end by an EndProgram that throws. Escape is held
// from the (frames + 1)th key test on.
TEST_F(SceneTest, ModuleBodyOpensTheDisplayRunsInitThenAFramePerKeyTest) {
  for (int frames : {0, 1, 3}) {
    SCOPED_TRACE(frames);
    TearDown();  // list1 and light null: the module body makes its own
    ResetState();
    standins::EscapeAfter(frames);

    bool made_before_display = false;
    standins::OnGraphics([&] {
      made_before_display = list1 != nullptr && list1->Count() == 0 && light != nullptr &&
                            light->x == 0.0f && light->y == 0.0f && light->z == 0.0f &&
                            light->rot_y == 0.0f;
    });

    EXPECT_THROW(cubefield2(), ProgramEnded);
    EXPECT_TRUE(made_before_display);
    const Calls& calls = glrecord::Calls();
    ASSERT_GT(calls.size(), 5u);

    const Calls start = {
        {"GLGraphicsDriver", {}},
        {"SetGraphicsDriver", {standins::DriverBits(), 10}},
        {"Graphics", {800, 600, 32, 60, 0}},
        {"glewInit", {}},
        {"glClearColor", {Bits(0.0f), Bits(0.0f), Bits(0.0f), Bits(1.0f)}},
    };
    EXPECT_EQ(Slice(calls, 0, start.size()), start);

    // Init ends with the modelview matrix; the loop follows.
    const std::size_t loop = Find(calls, "glMatrixMode", Find(calls, "GLTexFromPixmap")) + 1;
    ASSERT_LT(loop, calls.size());
    EXPECT_EQ(calls[loop - 1], (Call{"glMatrixMode", {GL_MODELVIEW}}));

    // KeyDown(Escape), a whole frame, KeyDown, ... KeyDown, EndProgram.
    const Call key = {"KeyDown", {27}};
    std::size_t at = loop;
    for (int f = 0; f < frames; ++f) {
      SCOPED_TRACE(f);
      ASSERT_LT(at + 1, calls.size());
      EXPECT_EQ(calls[at], key);
      EXPECT_EQ(calls[at + 1].name, "glClear");
      at = Find(calls, "Flip", at) + 1;
    }
    ASSERT_EQ(calls.size(), at + 2);
    EXPECT_EQ(calls[at], key);
    EXPECT_EQ(calls[at + 1].name, "EndProgram");
    EXPECT_EQ(CountNamed(calls, "Flip"), static_cast<std::size_t>(frames));
    EXPECT_EQ(CountNamed(calls, "glClear"), static_cast<std::size_t>(frames));
    EXPECT_EQ(ang, static_cast<float>(frames));
  }
}

}  // namespace

// cubefield2: a field of 814 tumbling, bobbing boxes under a light that follows
// an orbiting sphere. The module body opens the display, runs Init once and
// Display once per frame until Escape is held.
// GLEW before any other GL header.
#include <GL/glew.h>
#include <GL/glu.h>

#include "scene/cubefield2.h"

TList* list1 = nullptr;
std::int32_t tid1 = 0;
Test2* light = nullptr;
std::int32_t tid2 = 0;
float ang = 0.0f;

void SetLight() {
  // w = 0: a directional light shining from the sphere's centre.
  const float pos[4] = {light->x, light->y, light->z, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, pos);
}

void Init() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, 1.0, 1.0, 6000.0);  // aspect 1.0 on purpose: the picture is stretched 4/3

  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);

  SetLight();

  Test::CreateDisplayList();  // without a list the boxes are drawn in immediate mode

  // 74 rows of 11, row by row from the nearest, left to right within a row.
  for (std::int32_t z = -100; z >= -6000; z += -80) {
    for (std::int32_t x = -805; x <= 805; x += 161) {
      Test* box = Test::Create();
      box->x = static_cast<float>(x);
      box->y = -40.0f;
      box->z = static_cast<float>(z);
      list1->AddLast(box);
    }
  }

  tid1 = GLTexFromPixmap(LoadPixmap("texture.png"), 1);
  tid2 = GLTexFromPixmap(LoadPixmap("texture2.png"), 1);

  glMatrixMode(GL_MODELVIEW);
}

void Display() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();

  // The orbit is computed in double and narrowed on store; the divisor is a float 10.
  const double theta = static_cast<double>(ang) / static_cast<double>(10.0f);
  light->x = static_cast<float>(500.0 * SinDeg(theta));
  light->y = static_cast<float>(500.0 * CosDeg(theta));
  light->z = static_cast<float>(-2000.0 + 1000.0 * SinDeg(theta));
  light->rot_y = light->rot_y - 0.1f;

  SetLight();
  light->Render(tid2);

  // Rotations and the phase accumulate in single precision.
  float a = ang;
  TListEnum boxes = list1->ObjectEnumerator();
  while (boxes.HasNext()) {
    Test* box = dynamic_cast<Test*>(boxes.NextObject());
    if (!box) continue;
    box->rot_x += 0.01f;
    box->rot_y += 0.02f;
    box->rot_z += 0.01f;
    box->y = static_cast<float>(-120.0 + 80.0 * SinDeg(a));
    box->Render(tid1);
    a += 0.5f;
  }

  ang += 1.0f;
  Flip(-1);
}

void cubefield2() {
  list1 = new TList;
  light = Test2::Create();  // no GL call: safe before the display exists

  SetGraphicsDriver(GLGraphicsDriver(), GRAPHICS_BACKBUFFER | GRAPHICS_DEPTHBUFFER);
  Graphics(WINW, WINH, 32, 60, 0);
  glewInit();

  Init();
  while (!KeyDown(KEY_ESCAPE)) Display();
  EndProgram();
}

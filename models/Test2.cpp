// The sphere: its frame operations and its geometry, 360 vertices of fixed
// data. A UV sphere of radius 39.75 on rings 0 (north pole) to 6 (south pole)
// and segments 0 to 12 (the seam), sent as 120 triangles, caps first, then
// four bands from the south.

#include "models/Test2.h"

#include <GL/gl.h>

#include "models/model_frame.h"

namespace {

// One vertex as sent: texture coordinate, normal, position.
struct SphereVertex {
  float s, t;
  float nx, ny, nz;
  float x, y, z;
};

// The rows are written from the sphere's rule by tools/make_sphere_table.cpp.
constexpr SphereVertex kSphere[360] = {
#include "models/Test2_vertices.inc"
};

}  // namespace

Test2* Test2::Create() { return CreateModel<Test2>(); }

std::int32_t Test2::CreateDisplayList() { return CompileDisplayList<Test2>(); }

void Test2::Render(std::int32_t texture_id) { RenderModel(*this, texture_id); }

void Test2::Geometry() {
  float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float diffuse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float emission[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glBegin(GL_TRIANGLES);
  ambient[0] = 0.2f; diffuse[0] = 0.501961f; specular[0] = 1.0f; emission[0] = 1.0f;
  ambient[1] = 0.2f; diffuse[1] = 0.501961f; specular[1] = 1.0f; emission[1] = 1.0f;
  ambient[2] = 0.2f; diffuse[2] = 1.0f; specular[2] = 1.0f; emission[2] = 0.0f;
  ambient[3] = 1.0f; diffuse[3] = 1.0f; specular[3] = 1.0f; emission[3] = 1.0f;
  glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  for (const SphereVertex& v : kSphere) {
    glTexCoord2f(v.s, v.t);
    glNormal3f(v.nx, v.ny, v.nz);
    glVertex3f(v.x, v.y, v.z);
  }
  glEnd();
}

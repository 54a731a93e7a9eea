// The sphere: its frame operations and its geometry, a UV sphere of radius
// 39.75 on rings 0 (north pole) to 6 (south pole) and segments 0 to 12 (the
// seam), sent as 120 triangles, caps first, then four bands from the south.

#include "models/Test2.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "models/model_frame.h"

namespace {

constexpr double kRadius = 39.75;
constexpr double kPi = 3.14159265358979323846;

// One vertex as sent: texture coordinate, normal, position.
struct SphereVertex {
  float s, t;
  float nx, ny, nz;
  float x, y, z;
};

// The stored form of a value: rounded to six decimal places, then the float
// nearest that decimal (a tiny negative value keeps its sign as -0).
float Stored(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return std::strtof(text, nullptr);
}

// Point (ring i, segment k) of the grid.
SphereVertex Point(int i, int k) {
  double d[3];
  if (i == 0 || i == 6) {
    d[0] = 0.0; d[1] = i == 0 ? 1.0 : -1.0; d[2] = 0.0;  // the poles are exact
  } else {
    const int segment = k == 12 ? 0 : k;                   // the seam repeats segment 0
    const double phi = (90.0 - 30.0 * i) * kPi / 180.0;    // latitude
    const double lambda = 30.0 * segment * kPi / 180.0;    // longitude, from +x toward +z
    d[0] = std::cos(phi) * std::cos(lambda);
    d[1] = std::sin(phi);
    d[2] = std::cos(phi) * std::sin(lambda);
  }
  return {Stored(k / 12.0), Stored(i / 6.0),
          Stored(d[0]), Stored(d[1]), Stored(d[2]),
          Stored(kRadius * d[0]), Stored(kRadius * d[1]), Stored(kRadius * d[2])};
}

using SphereMesh = std::array<SphereVertex, 360>;

SphereMesh BuildMesh() {
  SphereMesh mesh{};
  std::size_t n = 0;
  auto put = [&](int i, int k) { mesh[n++] = Point(i, k); };
  // Caps: for each segment the south triangle, then the north one.
  for (int k = 0; k < 12; ++k) {
    put(6, k); put(5, k); put(5, k + 1);
    put(0, k); put(1, k + 1); put(1, k);
  }
  // Bands from south to north, each quad split along a checkerboard diagonal.
  for (int b = 0; b < 4; ++b) {
    const int lower = 5 - b, upper = 4 - b;
    for (int k = 0; k < 12; ++k) {
      if ((k + b) % 2 == 0) {  // diagonal (lower, k) to (upper, k+1)
        put(lower, k); put(upper, k); put(upper, k + 1);
        put(lower, k); put(upper, k + 1); put(lower, k + 1);
      } else {                 // diagonal (upper, k) to (lower, k+1)
        put(lower, k); put(upper, k); put(lower, k + 1);
        put(upper, k); put(upper, k + 1); put(lower, k + 1);
      }
    }
  }
  return mesh;
}

// The 360 vertices, worked out once on first use.
const SphereMesh& Mesh() {
  static const SphereMesh mesh = BuildMesh();
  return mesh;
}

}  // namespace

Test2* Test2::Create() { return CreateModel<Test2>(); }

std::int32_t Test2::CreateDisplayList() { return CompileDisplayList<Test2>(); }

void Test2::Render(std::int32_t texture_id) { RenderModel(*this, texture_id); }

void Test2::Geometry() {
  const SphereMesh& mesh = Mesh();  // before glBegin: nothing is computed inside the batch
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
  for (const SphereVertex& v : mesh) {
    glTexCoord2f(v.s, v.t);
    glNormal3f(v.nx, v.ny, v.nz);
    glVertex3f(v.x, v.y, v.z);
  }
  glEnd();
}

// The box: its frame operations and its geometry, 36 vertices of fixed data.

#include "models/Test.h"

#include <GL/gl.h>

#include "models/model_frame.h"

namespace {

// One vertex as sent: texture coordinate, normal, position.
struct BoxVertex {
  float s, t;
  // All six vertices of a face carry the same unit normal, so corners are repeated per face rather
  // than shared, which keeps the shading from blending across edges.
  float nx, ny, nz;
  // The box is centred on the origin, so Render's rotations turn it about its middle; it is 40.25
  // wide and deep but 39.75 high.
  float x, y, z;
};

// Faces +Z, +X, -Z, -X, +Y, -Y, two counter-clockwise triangles each.
constexpr BoxVertex kBox[36] = {
    {0.269531f, 0.019531f, 0.0f, 0.0f, 1.0f, -20.125f, 19.875f, 20.125f},
    {0.269531f, 0.238281f, 0.0f, 0.0f, 1.0f, -20.125f, -19.875f, 20.125f},
    {0.484375f, 0.019531f, 0.0f, 0.0f, 1.0f, 20.125f, 19.875f, 20.125f},
    {0.269531f, 0.238281f, 0.0f, 0.0f, 1.0f, -20.125f, -19.875f, 20.125f},
    {0.484375f, 0.238281f, 0.0f, 0.0f, 1.0f, 20.125f, -19.875f, 20.125f},
    {0.484375f, 0.019531f, 0.0f, 0.0f, 1.0f, 20.125f, 19.875f, 20.125f},

    {0.488281f, 0.250000f, 1.0f, 0.0f, 0.0f, 20.125f, 19.875f, 20.125f},
    {0.488281f, 0.496094f, 1.0f, 0.0f, 0.0f, 20.125f, -19.875f, 20.125f},
    {0.242188f, 0.250000f, 1.0f, 0.0f, 0.0f, 20.125f, 19.875f, -20.125f},
    {0.488281f, 0.496094f, 1.0f, 0.0f, 0.0f, 20.125f, -19.875f, 20.125f},
    {0.242188f, 0.496094f, 1.0f, 0.0f, 0.0f, 20.125f, -19.875f, -20.125f},
    {0.242188f, 0.250000f, 1.0f, 0.0f, 0.0f, 20.125f, 19.875f, -20.125f},

    {0.246094f, 0.496094f, 0.0f, 0.0f, -1.0f, 20.125f, 19.875f, -20.125f},
    {0.246094f, 0.757813f, 0.0f, 0.0f, -1.0f, 20.125f, -19.875f, -20.125f},
    {0.496094f, 0.496094f, 0.0f, 0.0f, -1.0f, -20.125f, 19.875f, -20.125f},
    {0.246094f, 0.757813f, 0.0f, 0.0f, -1.0f, 20.125f, -19.875f, -20.125f},
    {0.496094f, 0.757813f, 0.0f, 0.0f, -1.0f, -20.125f, -19.875f, -20.125f},
    {0.496094f, 0.496094f, 0.0f, 0.0f, -1.0f, -20.125f, 19.875f, -20.125f},

    {0.250000f, 0.765625f, -1.0f, 0.0f, 0.0f, -20.125f, 19.875f, -20.125f},
    {0.250000f, 0.996094f, -1.0f, 0.0f, 0.0f, -20.125f, -19.875f, -20.125f},
    {0.476563f, 0.765625f, -1.0f, 0.0f, 0.0f, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.996094f, -1.0f, 0.0f, 0.0f, -20.125f, -19.875f, -20.125f},
    {0.476563f, 0.996094f, -1.0f, 0.0f, 0.0f, -20.125f, -19.875f, 20.125f},
    {0.476563f, 0.765625f, -1.0f, 0.0f, 0.0f, -20.125f, 19.875f, 20.125f},

    {0.011719f, 0.246094f, 0.0f, 1.0f, 0.0f, -20.125f, 19.875f, -20.125f},
    {0.011719f, 0.503906f, 0.0f, 1.0f, 0.0f, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.246094f, 0.0f, 1.0f, 0.0f, 20.125f, 19.875f, -20.125f},
    {0.011719f, 0.503906f, 0.0f, 1.0f, 0.0f, -20.125f, 19.875f, 20.125f},
    {0.250000f, 0.503906f, 0.0f, 1.0f, 0.0f, 20.125f, 19.875f, 20.125f},
    {0.250000f, 0.246094f, 0.0f, 1.0f, 0.0f, 20.125f, 19.875f, -20.125f},

    {0.492188f, 0.515625f, 0.0f, -1.0f, 0.0f, -20.125f, -19.875f, 20.125f},
    {0.492188f, 0.234375f, 0.0f, -1.0f, 0.0f, -20.125f, -19.875f, -20.125f},
    {0.726563f, 0.515625f, 0.0f, -1.0f, 0.0f, 20.125f, -19.875f, 20.125f},
    {0.492188f, 0.234375f, 0.0f, -1.0f, 0.0f, -20.125f, -19.875f, -20.125f},
    {0.726563f, 0.234375f, 0.0f, -1.0f, 0.0f, 20.125f, -19.875f, -20.125f},
    {0.726563f, 0.515625f, 0.0f, -1.0f, 0.0f, 20.125f, -19.875f, 20.125f},
};

}  // namespace

Test* Test::Create() { return CreateModel<Test>(); }

// The list belongs to the class, so one compilation serves every box. It needs a current GL
// context.
std::int32_t Test::CreateDisplayList() { return CompileDisplayList<Test>(); }

// The texture is bound outside Geometry, so boxes sharing the one list can still be drawn with
// different textures.
void Test::Render(std::int32_t texture_id) { RenderModel(*this, texture_id); }

// Runs once while the list is compiled, or on each Render when there is no list. A compiled list
// keeps the values sent at that time, so the output must not depend on the instance or the frame.
void Test::Geometry() {
  float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float diffuse[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float emission[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Between glBegin and glEnd OpenGL accepts only a few calls, such as vertex attributes and
  // glMaterial; a texture bind or state change here would be an error.
  glBegin(GL_TRIANGLES);
  ambient[0] = 0.0f; diffuse[0] = 1.0f; specular[0] = 1.0f; emission[0] = 0.0f;
  ambient[1] = 0.0f; diffuse[1] = 1.0f; specular[1] = 1.0f; emission[1] = 0.0f;
  ambient[2] = 0.0f; diffuse[2] = 1.0f; specular[2] = 1.0f; emission[2] = 0.0f;
  // With lighting on, the diffuse alpha becomes the vertex alpha, so 1 keeps the box opaque. Zero
  // ambient and emission colour leave faces turned away from the light black.
  ambient[3] = 1.0f; diffuse[3] = 1.0f; specular[3] = 1.0f; emission[3] = 1.0f;
  // 128 is the largest exponent the fixed pipeline accepts, giving the tightest highlight.
  glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
  // Material state outlives glEnd, so all five properties are set: without the emission call, a
  // box drawn after Test2 would keep the sphere's yellow glow.
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_EMISSION, emission);
  for (const BoxVertex& v : kBox) {
    // glVertex3f emits a vertex with the current coordinate and normal, so both must come first.
    // Each three vertices close a triangle: 36 / 3 = 12, two per face.
    glTexCoord2f(v.s, v.t);
    glNormal3f(v.nx, v.ny, v.nz);
    glVertex3f(v.x, v.y, v.z);
  }
  glEnd();
}

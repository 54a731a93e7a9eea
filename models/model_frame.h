// The frame that Test and Test2 share: making an instance, compiling the
// class's Geometry into its display list, and drawing an instance. Each model
// class M supplies its own static display_list and Geometry.
#pragma once

#include <GL/gl.h>

#include <cstdint>

// The display_list value of a class that has no list (GL_INVALID_VALUE).
inline constexpr std::int32_t NO_DISPLAY_LIST = 1281;

// A new instance at the origin, unrotated; no GL call.
template <class M>
M* CreateModel() {
  return new M();
}

// Compile M::Geometry into a new display list that becomes M::display_list.
// 1 when the list was made; 0 when OpenGL gave no usable name (0, or the
// no-list value itself), leaving M::display_list as it was.
template <class M>
std::int32_t CompileDisplayList() {
  const GLuint name = glGenLists(1);
  if (name == 0 || name == static_cast<GLuint>(NO_DISPLAY_LIST)) return 0;
  M::display_list = static_cast<std::int32_t>(name);
  glNewList(name, GL_COMPILE);
  M::Geometry();
  glEndList();
  return 1;
}

// Draw `model` at its position, turned about z, then y, then x (axes fixed in
// model space), with `texture_id` bound; the current matrix is restored after.
template <class M>
void RenderModel(const M& model, std::int32_t texture_id) {
  glPushMatrix();
  glTranslatef(model.x, model.y, model.z);
  glRotatef(model.rot_x, 1.0f, 0.0f, 0.0f);
  glRotatef(model.rot_y, 0.0f, 1.0f, 0.0f);
  glRotatef(model.rot_z, 0.0f, 0.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_id));
  if (M::display_list == NO_DISPLAY_LIST) {
    M::Geometry();  // no list: immediate mode
  } else {
    glCallList(static_cast<GLuint>(M::display_list));
  }
  glPopMatrix();
}

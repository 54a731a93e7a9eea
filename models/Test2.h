// Test2: the glowing sphere that marks the light, as the model exporter writes
// it. A UV sphere of radius 39.75: 120 triangles, wrapped once by "texture2.png".
#pragma once

#include <cstdint>

#include "platform/platform.h"

class Test2 : public Object {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;              // position, world units
  float rot_x = 0.0f, rot_y = 0.0f, rot_z = 0.0f;  // rotation, degrees

  static constexpr float COG_X = 0.0f;
  static constexpr float COG_Y = 0.0f;
  static constexpr float COG_Z = 0.0f;
  static constexpr float MIN_X = -39.75f;
  static constexpr float MAX_X = 39.75f;
  static constexpr float MIN_Y = -39.75f;
  static constexpr float MAX_Y = 39.75f;
  static constexpr float MIN_Z = -39.75f;
  static constexpr float MAX_Z = 39.75f;
  static constexpr float SIZE_X = 79.5f;
  static constexpr float SIZE_Y = 79.5f;
  static constexpr float SIZE_Z = 79.5f;
  static constexpr std::int32_t TEXTURED = 1;
  static constexpr std::int32_t MATERIALS = 1;

  // The class's display list; 1281 (GL_INVALID_VALUE) while it has none.
  static constinit inline std::int32_t display_list = 1281;

  static Test2* Create();               // a new sphere at the origin; no GL call
  static std::int32_t CreateDisplayList();  // 1 when Geometry was compiled, else 0
  void Render(std::int32_t texture_id);  // draw at (x, y, z), rotated, textured
  static void Geometry();                // the sphere's material and triangles
};

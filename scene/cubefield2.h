// cubefield2: the main module. Its globals, the scene set-up, the light and the
// frame; the module body runs them from start-up to Escape.
#pragma once

#include <cstdint>

#include "models/Test.h"
#include "models/Test2.h"
#include "platform/platform.h"

constexpr std::int32_t WINW = 800;
constexpr std::int32_t WINH = 600;

extern TList* list1;       // the 814 boxes, row by row from the nearest
extern std::int32_t tid1;  // texture of the boxes ("texture.png")
extern Test2* light;       // the sphere that marks the light
extern std::int32_t tid2;  // texture of the sphere ("texture2.png")
extern float ang;          // frame angle in degrees, +1 per frame, never reduced

void Init();      // render state, projection, light, the field, the textures
void SetLight();  // light 0 becomes a directional light from the sphere's centre
void Display();   // one frame: move, light, draw, advance, present

// The six regions of "texture.png" that the box's faces show, in the order the
// box sends its faces. Edges are in texels of a 256 x 256 image, ends
// exclusive: a region spans s from s0 / 256 to s1 / 256 and t (0 at the top
// row) from t0 / 256 to t1 / 256, and the box's texture coordinates lie within
// a millionth of those edges. make_textures paints a panel in each; the tests
// check the box and the painted image against them.
#pragma once

struct BoxRegion {
  const char* face;
  int s0, s1, t0, t1;
};

inline constexpr BoxRegion kBoxRegions[6] = {
    {"+Z", 69, 124, 5, 61},    {"+X", 62, 125, 64, 127}, {"-Z", 63, 127, 127, 194},
    {"-X", 64, 122, 196, 255}, {"+Y", 3, 64, 63, 129},   {"-Y", 126, 186, 60, 132},
};

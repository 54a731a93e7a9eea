// make_textures OUTDIR: paints the program's two textures and writes them as
// OUTDIR/texture.png (the box's six face panels) and OUTDIR/texture2.png (the
// sphere's wrap). Pure arithmetic with no clock or unseeded randomness, and no
// PNG time chunk, so every run writes the same bytes.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pixel_font.h"
#include "tools/box_regions.h"

namespace {

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// An RGB picture in floats (0 to 1), quantised only when written.
struct Canvas {
  int width, height;
  std::vector<Rgb> pixels;
  Canvas(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgb& At(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  void Blend(int x, int y, Rgb c, float alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    At(x, y) = Mix(At(x, y), c, std::min(alpha, 1.0f));
  }
};

// A coverage map (0 to 1 per pixel) for shapes stamped onto a canvas.
struct Mask {
  int width, height;
  std::vector<float> cover;
  Mask(int w, int h) : width(w), height(h), cover(std::size_t(w) * h, 0.0f) {}
  float& At(int x, int y) { return cover[std::size_t(y) * width + x]; }
  float Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return cover[std::size_t(y) * width + x];
  }
};

// The mask grown by one pixel all round: the outline under a shape.
Mask Grown(const Mask& m) {
  Mask out(m.width + 2, m.height + 2);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      float v = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) v = std::max(v, m.Get(x - 1 + dx, y - 1 + dy));
      out.At(x, y) = v;
    }
  return out;
}

void Stamp(Canvas& c, const Mask& m, int x0, int y0, Rgb colour, float alpha = 1.0f) {
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) c.Blend(x0 + x, y0 + y, colour, m.cover[std::size_t(y) * m.width + x] * alpha);
}

// `text` in the bitmap font, each font pixel `scale` pixels square, one font
// pixel between characters; `mirrored` flips it left to right.
Mask TextMask(const char* text, int scale, bool mirrored) {
  int w = 0;
  for (const char* p = text; *p; ++p) w += FindGlyph(*p)->width + (p[1] ? 1 : 0);
  Mask m(w * scale, kGlyphHeight * scale);
  int pen = 0;
  for (const char* p = text; *p; ++p) {
    const Glyph* g = FindGlyph(*p);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int col = 0; col < g->width; ++col) {
        if (g->rows[row][col] != '#') continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) {
            int x = (pen + col) * scale + sx;
            m.At(mirrored ? m.width - 1 - x : x, row * scale + sy) = 1.0f;
          }
      }
    pen += g->width + 1;
  }
  return m;
}

// A label with a soft drop shadow and a dark outline, its top-left at (x0, y0).
void StampLabel(Canvas& c, const Mask& text, int x0, int y0, Rgb top, Rgb bottom, Rgb outline) {
  Mask ring = Grown(text);
  Stamp(c, ring, x0, y0 + 1, {0, 0, 0}, 0.45f);
  Stamp(c, ring, x0 - 1, y0 - 1, outline);
  for (int y = 0; y < text.height; ++y)
    for (int x = 0; x < text.width; ++x)
      c.Blend(x0 + x, y0 + y, Mix(top, bottom, float(y) / float(text.height - 1)), text.Get(x, y));
}

// ---- the box's faces -------------------------------------------------------

// One face's panel colours.
struct PanelColours {
  Rgb base, accent;
};

// The faces' colours, in the order of kBoxRegions: +Z, +X, -Z, -X, +Y, -Y.
const PanelColours kPanelColours[6] = {
    {{0.78f, 0.16f, 0.14f}, {1.00f, 0.80f, 0.30f}}, {{0.14f, 0.34f, 0.84f}, {0.55f, 0.88f, 1.00f}},
    {{0.12f, 0.58f, 0.24f}, {0.80f, 1.00f, 0.50f}}, {{0.52f, 0.20f, 0.72f}, {1.00f, 0.66f, 1.00f}},
    {{0.88f, 0.56f, 0.08f}, {1.00f, 0.95f, 0.62f}}, {{0.06f, 0.54f, 0.58f}, {0.62f, 1.00f, 0.92f}},
};

const Rgb kBackground = {0.07f, 0.07f, 0.09f};
// The outermost two texels of every panel. Neighbouring regions overlap only
// within these, so a shared texel has the same colour whichever face shows it.
const Rgb kFrame = {0.05f, 0.05f, 0.06f};
constexpr int kFrameWidth = 2;
constexpr int kBevelWidth = 2;

// The up arrow: a head and a shaft, centred across a panel `width` wide, its tip at row `tip`.
Mask ArrowMask(int width, float tip) {
  const float cx = width * 0.5f;
  const float head = 6.0f, half = 6.0f, shaft = 4.0f;
  const float shaft_half = (width % 2) ? 1.5f : 2.0f;  // whole texels either way
  Mask m(width, int(tip + head + shaft) + 2);
  const int n = 4;  // samples per side of a texel
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      int hits = 0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) {
          float px = x + (sx + 0.5f) / n, py = y + (sy + 0.5f) / n;
          float dy = py - tip, dx = std::fabs(px - cx);
          bool in_head = dy >= 0 && dy <= head && dx <= half * dy / head;
          bool in_shaft = dy > head && dy <= head + shaft && dx <= shaft_half;
          hits += in_head || in_shaft;
        }
      m.At(x, y) = float(hits) / (n * n);
    }
  return m;
}

// Face f's panel over its region, labelled with the face's name.
void PaintPanel(Canvas& c, const BoxRegion& f, const PanelColours& colours) {
  const Rgb base = colours.base, accent = colours.accent;
  const int w = f.s1 - f.s0, h = f.t1 - f.t0;
  const int inset = kFrameWidth + kBevelWidth;
  const Rgb light = Mix(base, accent, 0.6f), dark = Scale(base, 0.42f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb& px = c.At(f.s0 + x, f.t0 + y);
      int left = x, top = y, right = w - 1 - x, bottom = h - 1 - y;
      int edge = std::min({left, top, right, bottom});
      if (edge < kFrameWidth) {
        px = kFrame;
      } else if (edge < inset) {
        // Bevel lit from the top left: the top and left edges light, the others dark.
        px = (std::min(left, top) <= std::min(right, bottom)) ? light : dark;
      } else {
        // Inner face: brighter at the top, a soft falloff to the sides, and
        // faint diagonal bands running down to the right.
        float fy = float(y - inset) / float(h - 2 * inset - 1);
        float fx = (x - (w - 1) * 0.5f) / ((w - 2 * inset) * 0.5f);
        Rgb v = Mix(Scale(base, 1.22f), Scale(base, 0.62f), fy);
        v = Scale(v, 1.0f - 0.18f * fx * fx);
        if (((x - y) % 8 + 8) % 8 < 3) v = Add(v, Scale(accent, 0.06f));
        px = v;
      }
    }

  // The marked top edge, and a folded corner at the top left.
  for (int y = inset; y < inset + 3; ++y)
    for (int x = inset; x < w - inset; ++x) c.At(f.s0 + x, f.t0 + y) = accent;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7 - y; ++x) c.At(f.s0 + inset + x, f.t0 + inset + 3 + y) = Scale(accent, 0.8f);

  // The up arrow under the top edge.
  Mask arrow = ArrowMask(w, inset + 5.0f);
  Stamp(c, Grown(arrow), f.s0 - 1, f.t0 - 1, Scale(base, 0.3f));
  Stamp(c, arrow, f.s0, f.t0, {1.0f, 1.0f, 1.0f});

  // The face's label, centred in the space below the arrow.
  Mask text = TextMask(f.face, 2, false);
  int free_top = arrow.height + 1, free_bottom = h - inset;
  int tx = f.s0 + (w - text.width) / 2;
  int ty = f.t0 + free_top + (free_bottom - free_top - text.height) / 2;
  StampLabel(c, text, tx, ty, {1.0f, 1.0f, 1.0f}, Mix(accent, {1, 1, 1}, 0.3f), Scale(base, 0.25f));
}

Canvas PaintBox() {
  Canvas c(256, 256, kBackground);
  for (int face = 0; face < 6; ++face) PaintPanel(c, kBoxRegions[face], kPanelColours[face]);
  return c;
}

// ---- the sphere's wrap ------------------------------------------------------

// Smooth value noise on a lattice of `cells_x` by `cells_y`, wrapping in x.
float Noise(float u, float v, int cells_x, int cells_y, std::uint32_t seed) {
  auto lattice = [&](int ix, int iy) {
    std::uint32_t h = std::uint32_t((ix % cells_x + cells_x) % cells_x) * 73856093u ^
                      std::uint32_t(std::clamp(iy, 0, cells_y)) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffffu) / 65535.0f;
  };
  float x = u * cells_x, y = v * cells_y;
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  float fx = x - ix, fy = y - iy;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
  float low = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
  return top + (low - top) * fy;
}

constexpr int kSphereWidth = 1024, kSphereHeight = 512;

// The colour at (u, v) of the wrap: u = s (longitude / 360), v = t (0 at the north pole).
Rgb SphereColour(float u, float v) {
  const float w = kSphereWidth, h = kSphereHeight;
  const float latitude = 90.0f - 180.0f * v;
  float grain = 0.6f * Noise(u, v, 48, 24, 1) + 0.4f * Noise(u, v, 128, 64, 2);
  float glow = std::cos(latitude * 0.017453292f);  // brightest at the equator

  Rgb colour;
  if (latitude > 60.0f) {
    // The north polar cap: deep crimson, a little brighter toward the pole.
    colour = Mix({0.62f, 0.06f, 0.08f}, {0.95f, 0.22f, 0.12f}, 0.3f * grain + 0.7f * (latitude - 60.0f) / 30.0f);
  } else {
    Rgb ember = {1.0f, 0.42f, 0.04f}, flare = {1.0f, 0.78f, 0.24f};
    colour = Mix(ember, flare, std::clamp(0.15f + 0.55f * glow * glow + 0.45f * (grain - 0.5f), 0.0f, 1.0f));
  }

  // Grid: a line every 30 degrees of longitude and of latitude, in pixels.
  const Rgb line = {0.30f, 0.07f, 0.02f};
  float x = u * w, y = v * h;
  float cell_x = w / 12.0f, cell_y = h / 6.0f;
  float to_meridian = std::fabs(x - cell_x * std::round(x / cell_x));
  float to_parallel = std::fabs(y - cell_y * std::round(y / cell_y));
  bool on_pole_row = std::round(y / cell_y) == 0 || std::round(y / cell_y) == 6;
  if (to_meridian < 3.5f || (to_parallel < 3.5f && !on_pole_row)) colour = line;

  // Longitude 0: a bold bright meridian with dark edges.
  float to_zero = std::min(x, w - x);
  if (to_zero < 8.0f) colour = {1.0f, 1.0f, 0.92f};
  else if (to_zero < 12.0f) colour = {0.12f, 0.03f, 0.0f};
  return colour;
}

Canvas PaintSphere() {
  Canvas c(kSphereWidth, kSphereHeight, {0, 0, 0});
  const int n = 4;  // samples per side of a pixel
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      Rgb sum = {0, 0, 0};
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx)
          sum = Add(sum, SphereColour((x + (sx + 0.5f) / n) / c.width, (y + (sy + 0.5f) / n) / c.height));
      c.At(x, y) = Scale(sum, 1.0f / (n * n));
    }

  // "+X" beside the zero meridian, just north of the equator. Seen from outside
  // the sphere the wrap shows mirrored, so the label is painted mirrored to read right.
  Mask text = TextMask("+X", 3, true);
  float cell_x = kSphereWidth / 12.0f, cell_y = kSphereHeight / 6.0f;
  int tx = int(cell_x * 0.5f + 4.0f) - text.width / 2;
  int ty = int(cell_y * 2.5f) - text.height / 2;
  StampLabel(c, text, tx, ty, {1.0f, 1.0f, 0.92f}, {1.0f, 0.95f, 0.70f}, {0.12f, 0.03f, 0.0f});
  return c;
}

// ---- output -------------------------------------------------------------------

std::uint8_t Quantise(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// libpng's part of the writing, apart so that no C++ object lives across its setjmp.
bool WriteRows(FILE* file, int width, int height, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Write `c` as an 8-bit RGB PNG; false when the file cannot be written.
bool WritePng(const std::string& path, const Canvas& c) {
  std::vector<png_byte> data(std::size_t(c.width) * c.height * 3);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) {
    data[3 * i] = Quantise(c.pixels[i].r);
    data[3 * i + 1] = Quantise(c.pixels[i].g);
    data[3 * i + 2] = Quantise(c.pixels[i].b);
  }
  std::vector<png_bytep> rows(c.height);
  for (int y = 0; y < c.height; ++y) rows[y] = &data[std::size_t(y) * c.width * 3];

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = WriteRows(file, c.width, c.height, rows.data());
  return (std::fclose(file) == 0) && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_textures OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    std::string path;
    Canvas canvas;
  } outputs[] = {{dir + "/texture.png", PaintBox()}, {dir + "/texture2.png", PaintSphere()}};
  for (const auto& out : outputs)
    if (!WritePng(out.path, out.canvas)) {
      std::fprintf(stderr, "make_textures: cannot write %s\n", out.path.c_str());
      return 1;
    }
  return 0;
}

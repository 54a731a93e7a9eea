// Texture upload: a pixmap stretched to the largest power-of-two size OpenGL
// accepts, uploaded as GL_RGBA8 with its mipmap levels. The caller's binding
// and unpack state are left as they were; no texture parameter is set.
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/texture_internal.h"

namespace platform {
namespace {

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// One source pixel's share of one destination texel along an axis.
struct Tap {
  int index;            // source pixel
  std::uint64_t weight; // overlap length
};

// For each of `to` destination texels, the source pixels (of `from`) it covers.
// Lengths are in units of 1/(from * to) of the side, so every overlap is a
// whole number: source pixel i spans [i * to, (i + 1) * to), destination texel
// d spans [d * from, (d + 1) * from), and each texel's weights sum to `from`.
std::vector<std::vector<Tap>> Taps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  for (int d = 0; d < to; ++d) {
    const std::int64_t lo = std::int64_t(d) * from, hi = lo + from;
    for (std::int64_t i = lo / to; i < from && i * to < hi; ++i) {
      const std::int64_t overlap = std::min(hi, (i + 1) * to) - std::max(lo, i * to);
      taps[std::size_t(d)].push_back({int(i), std::uint64_t(overlap)});
    }
  }
  return taps;
}

}  // namespace

std::vector<std::uint8_t> Stretch(const std::uint8_t* pixels, int width, int height, int to_width,
                                  int to_height) {
  const auto columns = Taps(width, to_width), rows = Taps(height, to_height);
  const std::uint64_t total = std::uint64_t(width) * std::uint64_t(height);
  std::vector<std::uint8_t> out(std::size_t(to_width) * to_height * 4);
  std::uint8_t* texel = out.data();
  for (const auto& row : rows) {
    for (const auto& column : columns) {
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (const Tap& y : row) {
        for (const Tap& x : column) {
          const std::uint8_t* p = pixels + (std::size_t(y.index) * width + x.index) * 4;
          const std::uint64_t w = y.weight * x.weight;
          for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
        }
      }
      // The weights sum to width * height: divide, rounding halves up.
      for (int c = 0; c < 4; ++c) *texel++ = std::uint8_t((sum[c] + total / 2) / total);
    }
  }
  return out;
}

bool ProxyAccepts(int width, int height) {
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLint got = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &got);
  return got != 0;
}

TexSize TexSizeFor(int width, int height, const std::function<bool(int, int)>& accepted) {
  TexSize size{NextPowerOfTwo(width), NextPowerOfTwo(height)};
  while (!accepted(size.width, size.height)) {
    if (size.width == 1 && size.height == 1) RuntimeError("Unable to calculate tex size");
    if (size.width > 1) size.width /= 2;
    if (size.height > 1) size.height /= 2;
  }
  return size;
}

}  // namespace platform

namespace {

constexpr char kNullObject[] = "Attempt to access field or method of Null object";

// One level into the bound texture. OpenGL running out of memory for it is the
// same failure as running out here.
void TexImage(int lod, int width, int height, const std::uint8_t* pixels) {
  glTexImage2D(GL_TEXTURE_2D, lod, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (glGetError() == GL_OUT_OF_MEMORY) throw std::bad_alloc();
}

// Level 0 of `pixmap` at width x height, then (with `mipmap`) every smaller
// level, each into the bound texture. Throws std::bad_alloc when memory runs out.
void UploadLevels(const TPixmap& pixmap, int width, int height, int mipmap) {
  std::vector<std::uint8_t> level;
  const std::uint8_t* pixels = pixmap.pixels.data();
  if (width != pixmap.width || height != pixmap.height) {
    level = platform::Stretch(pixels, pixmap.width, pixmap.height, width, height);
    pixels = level.data();
  }
  // The first row in memory is the image's top row: it lands at t = 0.
  TexImage(0, width, height, pixels);
  if (!mipmap) return;
  for (int lod = 1; width > 1 || height > 1; ++lod) {
    const int half_width = width > 1 ? width / 2 : 1;
    const int half_height = height > 1 ? height / 2 : 1;
    level = platform::Stretch(pixels, width, height, half_width, half_height);
    pixels = level.data();
    width = half_width;
    height = half_height;
    TexImage(lod, width, height, pixels);
  }
}

}  // namespace

int GLTexFromPixmap(const TPixmap* pixmap, int mipmap) {
  if (!pixmap) RuntimeError(kNullObject, LastPixmapError());

  GLint old_binding = 0, old_row_length = 0, old_alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_binding);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &old_row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
  // Rows are tightly packed RGBA.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  const platform::TexSize size =
      platform::TexSizeFor(pixmap->width, pixmap->height, platform::ProxyAccepts);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  bool out_of_memory = false;
  try {
    UploadLevels(*pixmap, size.width, size.height, mipmap);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory)
    RuntimeError(kNullObject, "out of memory making a " + std::to_string(size.width) + " x " +
                                  std::to_string(size.height) + " texture from a " +
                                  std::to_string(pixmap->width) + " x " + std::to_string(pixmap->height) +
                                  " image");

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old_binding));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, old_row_length);
  glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
  return static_cast<int>(name);
}

// Texture upload: a pixmap stretched to the largest power-of-two size OpenGL
// accepts, uploaded as GL_RGBA8 with its mipmap levels. The caller's binding
// and unpack state are left as they were; no texture parameter is set.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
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

// `pixels` (width x height RGBA) stretched to to_width x to_height.
std::vector<std::uint8_t> Stretch(const std::uint8_t* pixels, int width, int height, int to_width,
                                  int to_height) {
  std::vector<std::uint8_t> out(std::size_t(to_width) * to_height * 4);
  gluScaleImage(GL_RGBA, width, height, GL_UNSIGNED_BYTE, pixels, to_width, to_height,
                GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace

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

int GLTexFromPixmap(const TPixmap* pixmap, int mipmap) {
  if (!pixmap) RuntimeError("Attempt to access field or method of Null object", LastPixmapError());

  GLint old_binding = 0, old_row_length = 0, old_alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_binding);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &old_row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &old_alignment);
  // Rows are tightly packed RGBA, read by gluScaleImage and glTexImage2D alike.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  const platform::TexSize size =
      platform::TexSizeFor(pixmap->width, pixmap->height, platform::ProxyAccepts);
  int width = size.width, height = size.height;
  std::vector<std::uint8_t> level;
  const std::uint8_t* pixels = pixmap->pixels.data();
  if (width != pixmap->width || height != pixmap->height) {
    level = platform::Stretch(pixels, pixmap->width, pixmap->height, width, height);
    pixels = level.data();
  }

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The first row in memory is the image's top row: it lands at t = 0.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (mipmap) {
    for (int lod = 1; width > 1 || height > 1; ++lod) {
      const int half_width = width > 1 ? width / 2 : 1;
      const int half_height = height > 1 ? height / 2 : 1;
      level = platform::Stretch(pixels, width, height, half_width, half_height);
      pixels = level.data();
      width = half_width;
      height = half_height;
      glTexImage2D(GL_TEXTURE_2D, lod, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
  }

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(old_binding));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, old_row_length);
  glPixelStorei(GL_UNPACK_ALIGNMENT, old_alignment);
  return static_cast<int>(name);
}

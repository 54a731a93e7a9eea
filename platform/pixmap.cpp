// Image loading: PNG files of every colour type and depth, decoded by libpng
// into 8-bit RGBA. Files are read straight from disk (there is no in-memory
// entry point); every failure gives null and a reason in LastPixmapError().
//
// libpng reports errors by longjmp, so the two functions that call setjmp keep
// only plain data (pointers, integers, a char array) alive across it; vectors
// and strings are made outside them.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// The largest decoded image accepted: width * height * 4 bytes.
constexpr std::uint64_t kMaxPixelBytes = 256ull << 20;

constexpr std::size_t kSignatureBytes = 8;

std::string last_error;

// What the libpng callbacks share: the file and the text of the first error.
struct Source {
  std::FILE* file;
  char error[160];
};

void OnError(png_structp png, png_const_charp message) {
  Source* src = static_cast<Source*>(png_get_error_ptr(png));
  std::snprintf(src->error, sizeof src->error, "%s", message ? message : "decode error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // the program logs nothing

void OnRead(png_structp png, png_bytep data, png_size_t length) {
  Source* src = static_cast<Source*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, src->file) != length)
    png_error(png, std::ferror(src->file) ? "read error" : "file is truncated");
}

// The header, with the transforms to 8-bit RGBA set up. False on a libpng error.
bool ReadHeader(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height,
                png_size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, kSignatureBytes);
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if (bit_depth == 16) png_set_scale_16(png);
  if (!(color_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns) png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

// Every row of the image into `rows`. False on a libpng error.
bool ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Closes the file and frees libpng's state on every way out of Decode.
struct Decoder {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Decoder() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// Decodes `path`; on failure leaves the reason (without the file name) in `why`.
std::unique_ptr<TPixmap> Decode(const std::string& path, std::string& why) {
  Decoder d;
  d.file = std::fopen(path.c_str(), "rb");
  if (!d.file) {
    why = std::string("cannot be opened (") + std::strerror(errno) + ")";
    return nullptr;
  }
  struct stat st;
  if (fstat(fileno(d.file), &st) == 0 && S_ISDIR(st.st_mode)) {
    why = std::string("cannot be opened (") + std::strerror(EISDIR) + ")";
    return nullptr;
  }

  // The reader is chosen by the first bytes; PNG is the only one.
  png_byte signature[kSignatureBytes];
  const std::size_t got = std::fread(signature, 1, kSignatureBytes, d.file);
  if (got == 0 && std::ferror(d.file)) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return nullptr;
  }
  if (got == 0) {
    why = "is empty";
    return nullptr;
  }
  if (got < kSignatureBytes || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    why = "is not a PNG image";
    return nullptr;
  }

  Source src{d.file, {}};
  d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.png || !d.info) {
    why = "cannot be decoded (out of memory)";
    return nullptr;
  }
  png_set_read_fn(d.png, &src, OnRead);

  png_uint_32 width = 0, height = 0;
  png_size_t row_bytes = 0;
  if (!ReadHeader(d.png, d.info, &width, &height, &row_bytes)) {
    why = std::string("cannot be decoded (") + src.error + ")";
    return nullptr;
  }
  // Check the claimed size before allocating, so a lying header costs nothing.
  const std::uint64_t bytes = std::uint64_t(width) * height * 4;
  if (width == 0 || height == 0 || bytes > kMaxPixelBytes) {
    why = "cannot be decoded (image of " + std::to_string(width) + " x " + std::to_string(height) +
          " is too large)";
    return nullptr;
  }
  if (row_bytes != std::size_t(width) * 4) {
    why = "cannot be decoded (unexpected row size)";
    return nullptr;
  }

  auto pixmap = std::make_unique<TPixmap>();
  pixmap->width = static_cast<int>(width);
  pixmap->height = static_cast<int>(height);
  pixmap->pixels.resize(bytes);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixmap->pixels.data() + std::size_t(y) * row_bytes;
  if (!ReadRows(d.png, rows.data())) {
    why = std::string("cannot be decoded (") + src.error + ")";
    return nullptr;
  }
  // The trailing chunks are not read: the image is complete once its rows are.
  return pixmap;
}

}  // namespace

std::unique_ptr<TPixmap> LoadPixmap(const std::string& path) {
  std::string why;
  std::unique_ptr<TPixmap> pixmap = Decode(path, why);
  last_error = pixmap ? std::string() : path + ": " + why;
  return pixmap;
}

const std::string& LastPixmapError() { return last_error; }

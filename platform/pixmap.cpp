// Image loading: PNG files of every colour type and depth, decoded by libpng
// into 8-bit RGBA. Files are read straight from disk (there is no in-memory
// entry point); every failure gives null and a reason in LastPixmapError().
// libpng's full API, not its simplified one: that one gamma-converts 16-bit samples.
//
// Nothing the file claims is allocated before the file is seen to hold it: each
// chunk libpng will read must fit in the rest of the file, and the rows the
// header asks for must fit in what the image data can inflate to.
//
// libpng reports errors by longjmp, so the two functions that call setjmp keep
// only plain data (pointers, integers, a char array) alive across it; vectors
// and strings are made outside them.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr std::size_t kSignatureBytes = 8;

// Deflate turns one byte into at most 1032 (a 258-byte match in two bits).
constexpr std::uint64_t kMaxInflation = 1032;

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

// The header and every chunk up to the image data. False on a libpng error.
bool ReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, kSignatureBytes);
  png_read_info(png, info);
  return true;
}

// The transforms to 8-bit RGBA, and the row size they give. False on a libpng error.
bool SetUpRgba(png_structp png, png_infop info, png_size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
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

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

std::string NotRegular(mode_t mode) { return std::string("is not a regular file (") + KindOf(mode) + ")"; }

// Opens `path` for reading when it is a regular file, and gives its size. The
// open does not block, so a FIFO without a writer cannot hold the caller.
std::FILE* OpenRegularFile(const std::string& path, std::uint64_t* size, std::string& why) {
  struct stat st;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    // A socket cannot be opened at all: say what it is rather than ENXIO.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      why = NotRegular(st.st_mode);
    else
      why = std::string("cannot be opened (") + std::strerror(error) + ")";
    return nullptr;
  }
  std::FILE* file = nullptr;
  if (fstat(fd, &st) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (!S_ISREG(st.st_mode)) {
    why = NotRegular(st.st_mode);
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(file = fdopen(fd, "rb"))) {
    why = std::string("cannot be opened (") + std::strerror(errno) + ")";
  }
  if (!file) {
    close(fd);
    return nullptr;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::uint32_t Be32(const png_byte* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Walks the chunk headers from the signature to the end of the first run of
// IDAT chunks (libpng reads no further), so that no chunk longer than the rest
// of the file reaches libpng, which allocates a chunk's length before reading it.
// Gives the bytes of image data; false with a reason when a chunk does not fit.
bool WalkChunks(std::FILE* file, std::uint64_t size, std::uint64_t* idat_bytes, std::string& why) {
  std::uint64_t at = kSignatureBytes;
  *idat_bytes = 0;
  bool in_idat = false;
  for (;;) {
    png_byte header[8];
    if (size - at < sizeof header) {
      if (in_idat) return true;  // the image data runs to the end of the file
      why = at == size ? "cannot be decoded (file ends before the image data)"
                       : "cannot be decoded (file is truncated)";
      return false;
    }
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(header, 1, sizeof header, file) != sizeof header) {
      why = std::string("cannot be read (") + std::strerror(errno) + ")";
      return false;
    }
    const std::uint64_t length = Be32(header);
    const bool idat = std::memcmp(header + 4, "IDAT", 4) == 0;
    if (in_idat && !idat) return true;
    if (std::memcmp(header + 4, "IEND", 4) == 0) {
      why = "cannot be decoded (no image data)";
      return false;
    }
    const std::uint64_t left = size - at - sizeof header;
    if (length + 4 > left) {  // its data and CRC
      std::string type(reinterpret_cast<const char*>(header + 4), 4);
      for (char& c : type)
        if (!std::isalpha(static_cast<unsigned char>(c))) c = '?';
      why = "cannot be decoded (file is truncated: its " + type + " chunk needs " + std::to_string(length + 4) +
            " more bytes, " + std::to_string(left) + " remain)";
      return false;
    }
    if (idat) *idat_bytes += length;
    in_idat = idat;
    at += sizeof header + length + 4;
  }
}

// The bytes of filtered rows that the image data must inflate to: for each row
// of each pass that has pixels, a filter byte and the packed pixels.
std::uint64_t FilteredBytes(png_uint_32 width, png_uint_32 height, int bits_per_pixel, bool interlaced) {
  const auto rows = [bits_per_pixel](std::uint64_t w, std::uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * bits_per_pixel + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  std::uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) total += rows(PNG_PASS_COLS(width, pass), PNG_PASS_ROWS(height, pass));
  return total;
}

// Decodes `path`; on failure leaves the reason (without the file name) in `why`.
std::unique_ptr<TPixmap> Decode(const std::string& path, std::string& why) {
  Decoder d;
  std::uint64_t size = 0;
  d.file = OpenRegularFile(path, &size, why);
  if (!d.file) return nullptr;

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

  std::uint64_t idat_bytes = 0;
  if (!WalkChunks(d.file, size, &idat_bytes, why)) return nullptr;
  if (std::fseek(d.file, kSignatureBytes, SEEK_SET) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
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
  // An ancillary chunk, inflated or not, gets no more memory than the whole file
  // takes (beyond it libpng drops the chunk; none of them is used).
  png_set_chunk_malloc_max(d.png, static_cast<png_alloc_size_t>(size));

  if (!ReadInfo(d.png, d.info)) {
    why = std::string("cannot be decoded (") + src.error + ")";
    return nullptr;
  }
  const png_uint_32 width = png_get_image_width(d.png, d.info);
  const png_uint_32 height = png_get_image_height(d.png, d.info);
  const int bits_per_pixel = png_get_channels(d.png, d.info) * png_get_bit_depth(d.png, d.info);
  const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
  // Weigh the header's claim against the image data before allocating for it.
  if (FilteredBytes(width, height, bits_per_pixel, interlaced) > idat_bytes * kMaxInflation) {
    why = "cannot be decoded (its header claims " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels, more than its " + std::to_string(idat_bytes) + " bytes of image data can hold)";
    return nullptr;
  }

  png_size_t row_bytes = 0;
  if (!SetUpRgba(d.png, d.info, &row_bytes)) {
    why = std::string("cannot be decoded (") + src.error + ")";
    return nullptr;
  }
  if (row_bytes != std::size_t(width) * 4) {
    why = "cannot be decoded (unexpected row size)";
    return nullptr;
  }

  auto pixmap = std::make_unique<TPixmap>();
  pixmap->width = static_cast<int>(width);
  pixmap->height = static_cast<int>(height);
  pixmap->pixels.resize(std::size_t(height) * row_bytes);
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
  std::unique_ptr<TPixmap> pixmap;
  try {
    pixmap = Decode(path, why);
  } catch (const std::bad_alloc&) {
    why = "cannot be decoded (out of memory)";
  }
  last_error = pixmap ? std::string() : path + ": " + why;
  return pixmap;
}

const std::string& LastPixmapError() { return last_error; }

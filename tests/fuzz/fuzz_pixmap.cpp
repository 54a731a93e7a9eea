// libFuzzer target: arbitrary bytes as an image file through LoadPixmap, with
// the loader's promises checked on every input: an image of positive size
// whose pixels fill exactly width x height x 4 bytes, or null with a reason.
// The mutator mostly mends chunk CRCs after mutating, so that changed headers
// and data reach the decoder instead of stopping at the CRC check.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz_pixmap: %s\n", what);
  std::abort();
}

// The input lives in an anonymous in-memory file that the loader opens by its
// /proc path: nothing is left on disk, whatever way the process ends.
int ScratchFile() {
  static const int fd = memfd_create("fuzz_pixmap", 0);
  if (fd < 0) Broken("cannot make the scratch file");
  return fd;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Recompute the CRC of every complete chunk after the 8-byte signature.
void MendCrcs(std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::size_t length = Be32(data + at);
    if (length > size - at - 12) break;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), data + at + 4, static_cast<uInt>(length + 4));
    std::uint8_t* out = data + at + 8 + length;
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  size = LLVMFuzzerMutate(data, size, max_size);
  if (seed % 4 != 0) MendCrcs(data, size);  // one in four keeps whatever CRCs the mutation left
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ScratchFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) Broken("cannot write the scratch file");

  const std::unique_ptr<TPixmap> pixmap = LoadPixmap("/proc/self/fd/" + std::to_string(fd));
  if (!pixmap) {
    if (LastPixmapError().empty()) Broken("null without a reason");
    return 0;
  }
  if (pixmap->width <= 0 || pixmap->height <= 0) Broken("an image without pixels");
  if (pixmap->pixels.size() != std::size_t(pixmap->width) * std::size_t(pixmap->height) * 4)
    Broken("pixel buffer not width x height x 4 bytes");
  if (!LastPixmapError().empty()) Broken("a reason left after a success");
  return 0;
}

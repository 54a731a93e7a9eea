// make_corpus OUTDIR: writes a corpus of bad and unusual image files for the
// image loader into OUTDIR, with OUTDIR/manifest.txt naming each entry and
// whether it decodes. Valid images come from libpng's write side; the damaged
// ones are byte edits of those, with the CRC recomputed where only the content
// of a chunk is meant to be wrong.
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/corpus/ramp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_corpus: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void PngError(png_structp, png_const_charp message) { Fail(std::string("libpng: ") + message); }
void PngWarning(png_structp, png_const_charp message) { Fail(std::string("libpng warning: ") + message); }

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// What one PNG is made of, as libpng's write side takes it.
struct Image {
  int width = 0;
  int height = 0;
  int bit_depth = 8;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<Bytes> rows = {};  // packed rows, as stored in the file (16-bit samples big-endian)
  std::vector<png_color> palette = {};
  Bytes trns = {};               // palette alphas
  bool text = false;             // add one tEXt chunk before the image data
};

// Encode `image` as a PNG file. libpng errors end the program (no longjmp).
Bytes Encode(const Image& image) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) Fail("cannot create the PNG writer");
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, image.color_type,
               image.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!image.palette.empty())
    png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
  if (!image.trns.empty())
    png_set_tRNS(png, info, image.trns.data(), static_cast<int>(image.trns.size()), nullptr);
  png_text text{};
  if (image.text) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("an ancillary chunk");
    png_set_text(png, info, &text, 1);
  }
  std::vector<png_bytep> rows;
  for (const Bytes& row : image.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Rows of 8-bit RGBA from a flat pixel array.
std::vector<Bytes> RgbaRows(int width, int height, const Bytes& pixels) {
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y)
    rows.emplace_back(pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
  return rows;
}

using corpus::Ramp;

// ---- chunk-level edits ----------------------------------------------------

constexpr std::size_t kSignatureSize = 8;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = std::uint8_t(v >> 24);
  b[at + 1] = std::uint8_t(v >> 16);
  b[at + 2] = std::uint8_t(v >> 8);
  b[at + 3] = std::uint8_t(v);
}

// Offset of the first chunk of `type` (its length field), or a fatal error.
std::size_t FindChunk(const Bytes& png, const char* type) {
  std::size_t at = kSignatureSize;
  while (at + 12 <= png.size()) {
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
    at += 12 + Be32(png, at);
  }
  Fail(std::string("no ") + type + " chunk");
}

std::size_t ChunkData(std::size_t chunk) { return chunk + 8; }
std::size_t ChunkCrc(const Bytes& png, std::size_t chunk) { return chunk + 8 + Be32(png, chunk); }

// Recompute the CRC of the chunk at `chunk` over its type and data.
void FixCrc(Bytes& png, std::size_t chunk) {
  const std::size_t crc_at = ChunkCrc(png, chunk);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), &png[chunk + 4], static_cast<uInt>(crc_at - chunk - 4));
  PutBe32(png, crc_at, static_cast<std::uint32_t>(crc));
}

Bytes Prefix(const Bytes& b, std::size_t length) { return Bytes(b.begin(), b.begin() + length); }

// ---- the corpus -------------------------------------------------------------

struct Entry {
  std::string name;
  bool decodes;
  std::string what;
};

class Corpus {
 public:
  explicit Corpus(fs::path dir) : dir_(std::move(dir)) {}

  void File(const std::string& name, bool decodes, const std::string& what, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + (dir_ / name).string());
    entries_.push_back({name, decodes, what});
  }
  void Absent(const std::string& name, const std::string& what) {
    std::error_code ec;
    fs::remove_all(dir_ / name, ec);
    entries_.push_back({name, false, what});
  }
  void Directory(const std::string& name, const std::string& what) {
    std::error_code ec;
    if (fs::is_regular_file(dir_ / name)) fs::remove(dir_ / name, ec);
    fs::create_directories(dir_ / name, ec);
    if (!fs::is_directory(dir_ / name)) Fail("cannot make the directory " + (dir_ / name).string());
    entries_.push_back({name, false, what});
  }
  void WriteManifest() const {
    std::ofstream out(dir_ / "manifest.txt", std::ios::trunc);
    out << "# Image loader corpus: one entry a line, its name, \"decodes\" or \"fails\", and what it is.\n"
           "# \"missing.png\" is deliberately absent and \"texture.png\" is a directory.\n";
    for (const Entry& e : entries_) out << e.name << ' ' << (e.decodes ? "decodes" : "fails") << ' ' << e.what << '\n';
    if (!out) Fail("cannot write the manifest");
  }

 private:
  fs::path dir_;
  std::vector<Entry> entries_;
};

void MakeCorpus(Corpus& c) {
  // Valid images, one per colour type and depth the loader must convert.
  Image rgba1{.width = 1, .height = 1, .rows = {{0x12, 0x34, 0x56, 0x78}}};
  const Bytes one = Encode(rgba1);
  c.File("rgba-1x1.png", true, "8-bit RGBA, one pixel", one);

  Image rgb{.width = 3, .height = 2, .color_type = PNG_COLOR_TYPE_RGB,
            .rows = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {1, 2, 3, 250, 251, 252, 128, 129, 130}}};
  c.File("rgb-3x2.png", true, "8-bit RGB, no alpha", Encode(rgb));

  // 16-bit samples v * 257 so that scaling and stripping to 8 bits agree.
  Image rgba16{.width = 2, .height = 1, .bit_depth = 16,
               .rows = {{0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xff, 0xff, 0xfe, 0xfe, 0x00, 0x00, 0x80, 0x80, 0x40, 0x40}}};
  c.File("rgba16-2x1.png", true, "16-bit RGBA", Encode(rgba16));

  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};
  Image indexed{.width = 2, .height = 2, .color_type = PNG_COLOR_TYPE_PALETTE,
                .rows = {{0, 1}, {2, 3}}, .palette = palette};
  c.File("palette-2x2.png", true, "8-bit palette, no tRNS", Encode(indexed));
  indexed.trns = {0x00, 0x80};  // entries 2 and 3 stay opaque
  c.File("palette-trns-2x2.png", true, "8-bit palette, tRNS shorter than the palette", Encode(indexed));

  Image grey_alpha{.width = 2, .height = 1, .color_type = PNG_COLOR_TYPE_GRAY_ALPHA, .rows = {{0x40, 0xc0, 0xee, 0x11}}};
  c.File("gray-alpha-2x1.png", true, "8-bit grey with alpha", Encode(grey_alpha));

  Image grey1{.width = 9, .height = 1, .bit_depth = 1, .color_type = PNG_COLOR_TYPE_GRAY,
              .rows = {{0b10110010, 0b10000000}}};
  c.File("gray1-9x1.png", true, "1-bit grey, a row across two bytes", Encode(grey1));

  Image adam7{.width = 7, .height = 5, .interlace = PNG_INTERLACE_ADAM7, .rows = RgbaRows(7, 5, Ramp(7, 5))};
  c.File("interlaced-7x5.png", true, "8-bit RGBA, Adam7 interlaced, all seven passes", Encode(adam7));

  Image with_text = rgba1;
  with_text.text = true;
  const Bytes text_png = Encode(with_text);

  // An image whose compressed data is long enough to cut in the middle.
  const Bytes ramp = Encode(Image{.width = 7, .height = 5, .rows = RgbaRows(7, 5, Ramp(7, 5))});
  const std::size_t ramp_idat = FindChunk(ramp, "IDAT");
  const std::size_t ramp_iend = FindChunk(ramp, "IEND");
  c.File("ramp-7x5.png", true, "8-bit RGBA, the source of the truncated files", ramp);

  // Nothing there, or nothing in it.
  c.Absent("missing.png", "no such file");
  c.File("empty.png", false, "zero bytes", {});
  c.Directory("texture.png", "a directory");

  // Cut short.
  c.File("trunc-signature.png", false, "cut inside the signature", Prefix(ramp, 4));
  c.File("trunc-ihdr.png", false, "cut inside the IHDR data", Prefix(ramp, kSignatureSize + 8 + 6));
  c.File("trunc-idat.png", false, "cut half way through the IDAT data",
         Prefix(ramp, ChunkData(ramp_idat) + Be32(ramp, ramp_idat) / 2));
  c.File("trunc-iend.png", true, "all image data present, IEND missing", Prefix(ramp, ramp_iend));

  // Damaged in place.
  Bytes signature = ramp;
  signature.erase(signature.begin() + 4);  // "\r\n" turned into "\n", as by a text-mode copy
  c.File("bad-signature.png", false, "signature with CR LF turned into LF", signature);

  Bytes crc_ihdr = one;
  crc_ihdr[ChunkCrc(crc_ihdr, FindChunk(crc_ihdr, "IHDR"))] ^= 0x01;
  c.File("crc-ihdr.png", false, "wrong CRC on IHDR", crc_ihdr);

  Bytes crc_idat = one;
  crc_idat[ChunkCrc(crc_idat, FindChunk(crc_idat, "IDAT"))] ^= 0x01;
  c.File("crc-idat.png", false, "wrong CRC on IDAT", crc_idat);

  Bytes crc_text = text_png;
  crc_text[ChunkCrc(crc_text, FindChunk(crc_text, "tEXt"))] ^= 0x01;
  c.File("crc-text.png", true, "wrong CRC on an ancillary tEXt chunk, which is dropped", crc_text);

  // The first deflate block header after the two-byte zlib header: final, reserved type 3.
  Bytes zlib = ramp;
  zlib[ChunkData(ramp_idat) + 2] = 0x07;
  FixCrc(zlib, ramp_idat);
  c.File("zlib-broken.png", false, "IDAT with a valid CRC over an invalid deflate block", zlib);

  Bytes zlib_header = one;
  const std::size_t one_idat = FindChunk(zlib_header, "IDAT");
  zlib_header[ChunkData(one_idat)] = 0x79;  // compression method 9
  FixCrc(zlib_header, one_idat);
  c.File("zlib-header.png", false, "IDAT with a valid CRC over a bad zlib header", zlib_header);

  // Dimensions libpng itself accepts (under its 1,000,000 limit) but 40 GB of pixels.
  Bytes huge = one;
  const std::size_t ihdr = FindChunk(huge, "IHDR");
  PutBe32(huge, ChunkData(ihdr), 100000);
  PutBe32(huge, ChunkData(ihdr) + 4, 100000);
  FixCrc(huge, ihdr);
  c.File("huge-100000x100000.png", false, "IHDR claiming 100000 x 100000, valid CRC", huge);

  Bytes zero = one;
  PutBe32(zero, ChunkData(ihdr), 0);
  FixCrc(zero, ihdr);
  c.File("zero-width.png", false, "IHDR claiming 0 x 1, valid CRC", zero);

  // A valid image in another format, named like a PNG.
  const std::string ppm_header = "P6\n2 2\n255\n";
  Bytes ppm(ppm_header.begin(), ppm_header.end());
  ppm.insert(ppm.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  c.File("ppm.png", false, "a valid 2 x 2 binary PPM", ppm);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus OUTDIR\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(argv[1], ec);
  if (!fs::is_directory(argv[1])) Fail(std::string("cannot make ") + argv[1]);
  Corpus corpus(argv[1]);
  MakeCorpus(corpus);
  corpus.WriteManifest();
  return 0;
}

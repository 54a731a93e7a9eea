// make_corpus OUTDIR: writes a corpus of bad and unusual image files for the
// image loader into OUTDIR, with OUTDIR/manifest.txt naming each entry and
// whether it decodes. The valid images are the tests' images of every colour
// type and depth; the damaged ones are byte edits of valid ones, with the CRC
// recomputed where only the content of a chunk is meant to be wrong.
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

#include "tests/support/png_file.h"

namespace {

using testpng::Bytes;
namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_corpus: %s\n", message.c_str());
  std::exit(1);
}

using testpng::Encode;
using testpng::Image;
using testpng::Ramp;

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
    if (!testpng::WriteFile((dir_ / name).string(), bytes)) Fail("cannot write " + (dir_ / name).string());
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
  // Valid images of every colour type and depth the loader must convert.
  for (const testpng::ColourCase& colour : testpng::ColourCases())
    c.File(colour.name, true, "a valid image of one colour type and depth", Encode(colour.image));

  // One RGBA pixel, the source of most damaged files.
  Image rgba1{.width = 1, .height = 1, .rows = {{0x12, 0x34, 0x56, 0x78}}};
  const Bytes one = Encode(rgba1);
  c.File("rgba-1x1.png", true, "8-bit RGBA, one pixel", one);

  Image with_text = rgba1;
  with_text.text = true;
  const Bytes text_png = Encode(with_text);

  // An image whose compressed data is long enough to cut in the middle.
  const Bytes ramp = Encode(Image{.width = 7, .height = 5, .rows = testpng::Rows(Ramp(7, 5), 7, 4)});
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

  // Far below libpng's limits, yet 3.6 GB of pixels from the 13-odd bytes of image data of one pixel.
  Bytes lie = one;
  PutBe32(lie, ChunkData(ihdr), 30000);
  PutBe32(lie, ChunkData(ihdr) + 4, 30000);
  FixCrc(lie, ihdr);
  c.File("lie-30000x30000.png", false, "IHDR claiming 30000 x 30000 over one pixel's image data, valid CRC", lie);

  // The signature and IHDR, then an ancillary chunk that claims 1,934,772,034 bytes; 51 bytes in all.
  Bytes bomb = Prefix(one, ChunkCrc(one, ihdr) + 4);
  const std::size_t pcal = bomb.size();
  bomb.resize(pcal + 8 + 10);
  PutBe32(bomb, pcal, 1934772034);
  std::memcpy(&bomb[pcal + 4], "pCAL", 4);
  c.File("bomb-pcal.png", false, "a pCAL chunk claiming 1,934,772,034 bytes in a 51-byte file", bomb);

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

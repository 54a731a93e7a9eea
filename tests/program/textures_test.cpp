// The texture files are the program's only input. They are found beside the
// program, not in the working directory; and each file of the image corpus,
// installed in place of "texture.png" (and, for some, of "texture2.png"),
// either lets the demo draw and end with Escape, or ends it with the
// null-object error and exit code 1, never a hang or a signal. Files that are
// not regular files are refused at once; no file costs more memory than its
// size can justify; a large valid image is used; and memory that runs out
// ends start-up with the null-object error, not an abort.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/program/harness.h"
#include "tests/support/png_file.h"

namespace program {
namespace {

// Started from a folder whose "texture.png" and "texture2.png" are not images,
// the demo still draws and ends normally.
TEST(Textures, ComeFromTheProgramsFolderNotTheWorkingDirectory) {
  auto server = XServer::Xvfb();
  TempDir elsewhere;
  for (const char* name : {kTexture1, kTexture2})
    std::ofstream(elsewhere.path() + "/" + name) << "not an image";
  Demo demo(server->display(), DemoBinary(), {.cwd = elsewhere.path()});
  ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
}

struct Case {
  std::string file;  // corpus entry
  std::string slot;  // kTexture1 or kTexture2
  bool decodes = false;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.file << " as " << c.slot << (c.decodes ? " (decodes)" : " (fails)");
}

// The second texture is loaded after the field is built and the first texture
// uploaded; these entries, one of each kind, also stand in for it.
bool AlsoAsSecondTexture(const std::string& file) {
  return file == "interlaced-7x5.png" || file == "texture.png" || file == "trunc-idat.png" ||
         file == "huge-100000x100000.png" || file == "missing.png";
}

std::vector<Case> ManifestCases() {
  std::vector<Case> cases;
  std::ifstream manifest(CorpusDir() + "/manifest.txt");
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, verdict;
    fields >> file >> verdict;
    if (verdict != "decodes" && verdict != "fails") continue;
    cases.push_back({file, kTexture1, verdict == "decodes"});
    if (AlsoAsSecondTexture(file)) cases.push_back({file, kTexture2, verdict == "decodes"});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = (info.param.slot == kTexture1 ? "Texture1_" : "Texture2_") + info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class BadTexture : public ::testing::TestWithParam<Case> {};

TEST_P(BadTexture, DrawsAndEndsWithEscapeOrFailsWithNullObject) {
  const Case& c = GetParam();
  auto server = XServer::Xvfb();
  Installed install({{c.slot, CorpusTexture(c.file)}});
  Demo demo(server->display(), install.binary());
  std::optional<Exit> exit;
  if (c.decodes) {
    ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
    exit = demo.EscapeAndWait(20s);
    EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  } else {
    exit = demo.process().Wait(30s);
    EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
    EXPECT_TRUE(HasLine(demo.process().Stderr(), kNullObject)) << demo.Report();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadTexture, ::testing::ValuesIn(ManifestCases()), CaseName);

// The first texture, on a dummy-driver Xorg: the fatal error comes with the
// display open at 800x600, and the desktop's mode must be back afterwards.
class TextureOnXorg : public XorgTest {
 protected:
  // Runs the program with `texture` as "texture.png" until it ends.
  std::optional<Exit> RunWith(const Texture& texture, const Options& options = {}) {
    Installed install({{kTexture1, texture}});
    demo_ = std::make_unique<Demo>(display_, install.binary(), options);
    return demo_->process().Wait(60s);
  }
  // Exit code 1 with the null-object error and the reason given on its next
  // line; the desktop mode back.
  void ExpectNullObject(const std::optional<Exit>& exit, const std::string& reason) {
    EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo_->Report();
    const std::string stderr_text = demo_->process().Stderr();
    EXPECT_EQ(stderr_text, std::string(kNullObject) + "\n" + reason + "\n") << demo_->Report();
    EXPECT_EQ(OutputMode(display_), kDesktopMode);
  }
  std::unique_ptr<Demo> demo_;
  TempDir files_;
};

// A FIFO (with no writer, it would block the open; with one, the read might
// never end), a symlink to one, and a device that never ends (/dev/zero).
TEST_F(TextureOnXorg, WhatIsNotARegularFileIsRefusedAtOnce) {
  const std::string fifo = files_.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    const char* what;
    Texture texture;
    const char* kind;
  } cases[] = {
      {"a FIFO", {Texture::Kind::kFifo, ""}, "a FIFO"},
      {"a symlink to a FIFO", {Texture::Kind::kSymlink, fifo}, "a FIFO"},
      {"a symlink to /dev/zero", {Texture::Kind::kSymlink, "/dev/zero"}, "a character device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectNullObject(RunWith(c.texture),
                     std::string(kTexture1) + ": is not a regular file (" + c.kind + ")");
  }
}

// A 51-byte file whose pCAL chunk claims 1.9 GB, and a header claiming
// 30000 x 30000 pixels over one pixel's image data, each against the same
// program with its texture missing: the peak memory of the three is the same,
// give or take what the decoder's own buffers need.
TEST_F(TextureOnXorg, AFileCostsNoMoreMemoryThanItsSizeJustifies) {
  const std::optional<Exit> missing = RunWith({Texture::Kind::kNothing, ""});
  ExpectNullObject(missing, std::string(kTexture1) +
                                ": cannot be opened (No such file or directory)");
  ASSERT_TRUE(missing);
  const long baseline_kb = missing->max_rss_kb;
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"bomb-pcal.png",
       "cannot be decoded (file is truncated: its pCAL chunk needs 1934772038 more bytes, 10 "
       "remain)"},
      {"lie-30000x30000.png",
       "cannot be decoded (its header claims 30000 x 30000 pixels, more than its 13 bytes of "
       "image data can hold)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<Exit> exit = RunWith(CorpusTexture(c.file));
    ExpectNullObject(exit, std::string(kTexture1) + ": " + c.reason);
    ASSERT_TRUE(exit);
    std::cout << c.file << ": peak RSS " << exit->max_rss_kb << " KiB, texture missing "
              << baseline_kb << " KiB\n";
    EXPECT_LT(exit->max_rss_kb, baseline_kb + 16 * 1024);
  }
}

// A valid image, 8193 x 8193 in a file of about 270 KB: decoded, stretched
// to the 16384 x 16384 that OpenGL here accepts and drawn (it takes seconds
// and some 3 GB). Under a memory limit that start-up fits in but that image's
// texture does not, the allocation that fails ends start-up with the
// null-object error and the desktop mode back. Mesa's software renderer is
// held to two threads, so that what start-up needs does not depend on how many
// processors the machine has.
std::string LargeImage(const std::string& folder, int side) {
  const std::size_t row_bytes = std::size_t(side) * 4;
  testpng::Bytes first(row_bytes);
  for (std::size_t i = 0; i < row_bytes; ++i) first[i] = static_cast<std::uint8_t>(i * 7);
  const std::string path = folder + "/large-" + std::to_string(side) + ".png";
  if (!testpng::WriteFile(path, testpng::Encode({side, side, 8, PNG_COLOR_TYPE_RGBA,
                                                 PNG_INTERLACE_NONE,
                                                 {first, testpng::Bytes(row_bytes, 0)}})))
    throw std::runtime_error("cannot write " + path);
  return path;
}

TEST_F(TextureOnXorg, ALargeValidImageIsDrawn) {
  Installed install({{kTexture1, {Texture::Kind::kCopy, LargeImage(files_.path(), 8193)}}});
  Demo demo(display_, install.binary());
  ASSERT_TRUE(demo.WaitForPicture(120s)) << demo.Report();
  const std::optional<Exit> exit = demo.EscapeAndWait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
  if (exit) std::cout << "8193 x 8193: peak RSS " << exit->max_rss_kb << " KiB\n";
}

TEST_F(TextureOnXorg, MemoryRunningOutEndsStartUpWithTheNullObjectError) {
  Options options;
  options.limits = {{RLIMIT_AS, rlim_t{1000000} * 1024}};
  options.env = {"LP_NUM_THREADS=2"};
  ExpectNullObject(
      RunWith({Texture::Kind::kCopy, LargeImage(files_.path(), 4097)}, options),
      "out of memory making a 8192 x 8192 texture from a 4097 x 4097 image");
}

}  // namespace
}  // namespace program

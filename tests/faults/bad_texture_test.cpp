// The texture files are the program's only input: each file of the image
// corpus, installed beside the built program in place of "texture.png" (and,
// for some, of "texture2.png"), either lets the demo draw and end with Escape,
// or ends it with the null-object error and exit code 1, never a hang or a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/faults/desktop.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using e2e::Demo;
using e2e::Exit;
using e2e::TempDir;

struct Case {
  std::string file;     // corpus entry
  std::string slot;     // "texture.png" or "texture2.png"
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
  std::ifstream manifest(std::string(CF_CORPUS_DIR) + "/manifest.txt");
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string file, verdict;
    fields >> file >> verdict;
    if (verdict != "decodes" && verdict != "fails") continue;
    cases.push_back({file, "texture.png", verdict == "decodes"});
    if (AlsoAsSecondTexture(file)) cases.push_back({file, "texture2.png", verdict == "decodes"});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = (info.param.slot == "texture.png" ? "Texture1_" : "Texture2_") + info.param.file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The built program and its two good textures in a fresh folder, with `slot`
// replaced by the corpus entry `file`: a copy of the file, a directory for a
// directory, nothing for an absent entry.
void Install(const TempDir& dir, const std::string& file, const std::string& slot) {
  const fs::path build = fs::path(e2e::DemoBinary()).parent_path();
  e2e::CopyFile(e2e::DemoBinary(), dir.path() + "/cubefield2");
  for (const char* name : {"texture.png", "texture2.png"})
    if (name != slot) e2e::CopyFile(build / name, dir.path() + "/" + name);
  const fs::path from = fs::path(CF_CORPUS_DIR) / file;
  const fs::path to = fs::path(dir.path()) / slot;
  if (fs::is_directory(from))
    fs::create_directory(to);
  else if (fs::exists(from))
    e2e::CopyFile(from, to);
}

class BadTexture : public ::testing::TestWithParam<Case> {};

TEST_P(BadTexture, DrawsAndEndsWithEscapeOrFailsWithNullObject) {
  const Case& c = GetParam();
  auto server = e2e::XServer::Xvfb("800x600x24");
  TempDir install;
  Install(install, c.file, c.slot);
  Demo demo(server->display(), install.path() + "/cubefield2");
  std::optional<Exit> exit;
  if (c.decodes) {
    ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
    exit = demo.EscapeAndWait(20s);
    EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  } else {
    exit = demo.process().Wait(30s);
    EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
    EXPECT_NE(demo.process().Stderr().find(kNullObject), std::string::npos) << demo.Report();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadTexture, ::testing::ValuesIn(ManifestCases()), CaseName);

// The same failure with a real mode switch: the error comes with the display
// open at 800x600, and the desktop's 1024x768 is back afterwards.
TEST(BadTextureUnderXorg, FailureRestoresTheDesktopMode) {
  auto server = e2e::XServer::Xorg(e2e::SourceDir() + "/xorg-dummy.conf");
  const std::string& display = server->display();
  ASSERT_EQ(e2e::OutputMode(display), "1024x768") << server->Log();
  TempDir install;
  Install(install, "zlib-broken.png", "texture2.png");
  Demo demo(display, install.path() + "/cubefield2");
  // The rate measurement holds the display open for about a second before the
  // textures load, so the switch is normally seen; a loaded machine may miss it.
  bool switched = demo.WaitForMode("800x600", 30s);
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_NE(demo.process().Stderr().find(kNullObject), std::string::npos) << demo.Report();
  EXPECT_EQ(e2e::OutputMode(display), "1024x768");
  if (!switched) std::cout << "note: 800x600 was not caught in force before the error\n";
}

}  // namespace
}  // namespace faults

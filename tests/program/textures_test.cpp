// The texture files are the program's only input. They are found beside the
// program, not in the working directory; and each file of the image corpus,
// installed in place of "texture.png" (and, for some, of "texture2.png"),
// either lets the demo draw and end with Escape, or ends it with the
// null-object error and exit code 1, never a hang or a signal.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "tests/program/harness.h"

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

}  // namespace
}  // namespace program

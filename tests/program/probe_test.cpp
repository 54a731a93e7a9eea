// The display as the program's own code finds it, which only a program of its
// own can read: the probe opens the display as the demo does, prints one fact a
// line, presents empty frames until Escape is held and says at the end whether
// the display was closed. Run from a folder that is not its own, on an 800x600
// Xvfb (no vertical sync there).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "tests/program/harness.h"

namespace program {
namespace {

// The rest of the probe's line that starts with `key` and a space; "" if none.
std::string Fact(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

TEST(Probe, DisplayAsAskedThenClosedAtTheEnd) {
  auto server = XServer::Xvfb();
  const std::string& display = server->display();
  TempDir elsewhere;
  Process probe({ProbeBinary()}, display, {.cwd = elsewhere.path()});
  auto report = [&] { return "--- probe stdout:\n" + probe.Stdout() + "--- stderr:\n" + probe.Stderr(); };
  ASSERT_TRUE(WaitUntil([&] { return !probe.Running() || HasLine(probe.Stdout(), "ready"); }, 30s));
  ASSERT_TRUE(HasLine(probe.Stdout(), "ready")) << report();

  const std::string out = probe.Stdout();
  EXPECT_EQ(Fact(out, "viewport"), "0 0 800 600") << report();
  EXPECT_GE(std::atoi(Fact(out, "depth_bits").c_str()), 16) << report();
  EXPECT_EQ(Fact(out, "doublebuffer"), "1") << report();
  EXPECT_EQ(Fact(out, "mode").rfind(std::string(kProgramMode) + "@", 0), 0u) << report();
  EXPECT_EQ(Fact(out, "pacing"), "clock") << "on a server without vertical sync\n" << report();
  EXPECT_EQ(Fact(out, "cwd"),
            std::filesystem::canonical(std::filesystem::path(ProbeBinary()).parent_path()).string())
      << "the working directory is the program's folder\n" << report();
  const std::string pointer = RunCommand({"xdotool", "getmouselocation", "--shell"}, display).out;
  EXPECT_TRUE(HasLine(pointer, "X=400") && HasLine(pointer, "Y=300"))
      << "the pointer is not at the centre:\n" << pointer;

  std::optional<Exit> exit;
  {
    HeldKey escape(display, "Escape");
    exit = probe.Wait(30s);
  }
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << report();
  EXPECT_EQ(Fact(probe.Stdout(), "ended"), "display_open 0")
      << "the end handlers did not close the display\n" << report();
  std::cout << Fact(probe.Stdout(), "frames") << "\n";
}

}  // namespace
}  // namespace program

// The demo under a window manager (openbox on a dummy-driver Xorg whose desktop
// is 1024x768): losing the focus iconifies it and brings the desktop mode back
// while it runs on, regaining it sets 800x600 again, and a key held across the
// switch is not taken as held. Without one, the test plays the window
// manager's part itself, to send the window's state and the focus in the
// order it chooses.
#include <gtest/gtest.h>

#include "tests/program/harness.h"

namespace program {
namespace {

class Focus : public DesktopTest {
 protected:
  bool ModeBecomes(const std::string& mode) {
    return WaitUntil([&] { return OutputMode(display_) == mode; }, 20s);
  }
};

// How the focus is taken away: another window focused, or the demo minimised.
enum class Away { kFocusOther, kMinimise };
void PrintTo(Away a, std::ostream* os) { *os << (a == Away::kFocusOther ? "focus other" : "minimise"); }

class FocusAway : public Focus, public ::testing::WithParamInterface<Away> {};

TEST_P(FocusAway, DesktopModeWhileAwayAnd800x600Again) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  if (GetParam() == Away::kFocusOther)
    RunCommand({"xdotool", "windowfocus", "--sync", desktop_->other_window()}, display_);
  else
    RunCommand({"xdotool", "windowminimize", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes(kDesktopMode)) << demo_->Report();
  EXPECT_TRUE(WaitUntil([&] { return Iconified(display_, window); }, 10s)) << "not iconified";
  // Still drawing: the loop keeps burning CPU time while the window is iconified.
  const long before = CpuTicks(demo_->process().pid());
  EXPECT_TRUE(WaitUntil([&] { return CpuTicks(demo_->process().pid()) > before + 10; }, 20s))
      << "the demo stopped working while away\n" << demo_->Report();
  ASSERT_TRUE(demo_->process().Running()) << demo_->Report();

  RunCommand({"xdotool", "windowactivate", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes(kProgramMode)) << demo_->Report();
  EXPECT_TRUE(demo_->WaitForPicture(20s)) << demo_->Report();
  std::optional<Exit> exit = demo_->EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

INSTANTIATE_TEST_SUITE_P(Focus, FocusAway, ::testing::Values(Away::kFocusOther, Away::kMinimise),
                         [](const auto& info) {
                           return info.param == Away::kFocusOther ? "FocusOther" : "Minimise";
                         });

// Escape is the only key the program reads, and holding it while the demo has
// the focus ends the demo at once, so the key goes down while the other window
// has the focus and stays down while the demo gets it back. X delivers no
// key-down for a key that is already down when the focus arrives, so the demo
// must run on with Escape held, and also after its release, until a fresh
// press. Autorepeat is switched off: a repeating key sends new key-downs after
// the switch, which count as a fresh press and would end the demo.
TEST_F(Focus, KeyHeldAcrossTheSwitchIsNotHeld) {
  ASSERT_EQ(RunCommand({"xset", "r", "off"}, display_).code, 0);
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  RunCommand({"xdotool", "windowfocus", "--sync", desktop_->other_window()}, display_);
  ASSERT_TRUE(ModeBecomes(kDesktopMode)) << demo_->Report();

  HeldKey escape(display_, "Escape");
  RunCommand({"xdotool", "windowactivate", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes(kProgramMode)) << demo_->Report();
  EXPECT_TRUE(demo_->WaitForPicture(20s)) << demo_->Report();
  // A frame takes about 16 ms: a second of frames with Escape down.
  EXPECT_FALSE(WaitUntil([&] { return !demo_->process().Running(); }, 1s))
      << "Escape held across the switch ended the demo\n" << demo_->Report();
  escape.Release();
  EXPECT_FALSE(WaitUntil([&] { return !demo_->process().Running(); }, 500ms))
      << "releasing Escape ended the demo\n" << demo_->Report();

  std::optional<Exit> exit = demo_->EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

// The test marks the demo's window Iconic (GLFW gives the desktop mode back),
// then gives it the focus and marks it Normal, in either order, as window
// managers do. GLFW sets 800x600 again when the window is marked Normal, and
// that is where the mode is judged: whichever comes first, the demo runs on.
enum class Return { kFocusFirst, kStateFirst };
void PrintTo(Return r, std::ostream* os) {
  *os << (r == Return::kFocusFirst ? "focus first" : "state first");
}

class BackFromIconic : public XorgTest, public ::testing::WithParamInterface<Return> {
 protected:
  // The demo at 800x600, then marked Iconic; its window, or "" on failure.
  std::string StartAndIconify(Demo& demo) {
    if (!demo.WaitForMode(kProgramMode, 30s) || !demo.WaitForPicture(30s)) return "";
    std::string window = demo.WaitForWindow();
    if (window.empty() || RunCommand({XStateTool(), window, "iconic"}, display_).code != 0 ||
        !WaitUntil([&] { return OutputMode(display_) == kDesktopMode; }, 20s))
      return "";
    return window;
  }
  bool GiveBack(const std::string& window, Return order) {
    std::vector<std::string> steps = {XStateTool(), window, "focus", "normal"};
    if (order == Return::kStateFirst) std::swap(steps[2], steps[3]);
    return RunCommand(steps, display_).code == 0;
  }
};

TEST_P(BackFromIconic, RunsOnAt800x600WhicheverComesFirst) {
  Demo demo(display_);
  const std::string window = StartAndIconify(demo);
  ASSERT_FALSE(window.empty()) << demo.Report();
  ASSERT_TRUE(GiveBack(window, GetParam()));
  EXPECT_TRUE(WaitUntil([&] { return OutputMode(display_) == kProgramMode; }, 20s))
      << "the mode stays " << OutputMode(display_);
  // A refused mode would end it at the next frame's key test.
  EXPECT_FALSE(WaitUntil([&] { return !demo.process().Running(); }, 1s)) << demo.Report();
  std::optional<Exit> exit = demo.EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

INSTANTIATE_TEST_SUITE_P(Focus, BackFromIconic,
                         ::testing::Values(Return::kFocusFirst, Return::kStateFirst),
                         [](const auto& info) {
                           return info.param == Return::kFocusFirst ? "FocusFirst" : "StateFirst";
                         });

// 800x600 really refused on return: a monitor without it, given the mode by
// the test before the demo starts and losing it while the demo is iconic.
class ModeGoneWhileAway : public BackFromIconic {
 protected:
  void SetUp() override {
    server_ = XServer::Xorg(Monitor::kNo800x600);
    display_ = server_->display();
  }
};

TEST_F(ModeGoneWhileAway, EndsWithTheModeErrorOnReturn) {
  const std::string output = "DUMMY0", mode = "800x600_added";
  ASSERT_EQ(RunCommand({"xrandr", "--newmode", mode, "40.00", "800", "840", "968", "1056", "600",
                        "601", "605", "628", "+hsync", "+vsync"},
                       display_)
                .code,
            0);
  ASSERT_EQ(RunCommand({"xrandr", "--addmode", output, mode}, display_).code, 0);
  Demo demo(display_);
  const std::string window = StartAndIconify(demo);
  ASSERT_FALSE(window.empty()) << demo.Report();
  ASSERT_EQ(RunCommand({"xrandr", "--delmode", output, mode}, display_).code, 0);
  ASSERT_TRUE(GiveBack(window, Return::kStateFirst));
  std::optional<Exit> exit = demo.process().Wait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_TRUE(HasLine(demo.process().Stderr(), kModeRefused)) << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

}  // namespace
}  // namespace program

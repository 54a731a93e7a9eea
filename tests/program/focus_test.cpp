// The demo under a window manager (openbox on a dummy-driver Xorg whose desktop
// is 1024x768): losing the focus iconifies it and brings the desktop mode back
// while it runs on, regaining it sets 800x600 again, and a key held across the
// switch is not taken as held.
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

}  // namespace
}  // namespace program

// The demo under a window manager (openbox on a dummy-driver Xorg whose desktop
// is 1024x768): losing the focus iconifies it and brings the desktop mode back
// while it runs on, regaining it sets 800x600 again, a key held across the
// switch is not taken as held, and every way the outside can end it (signals,
// the window closed or destroyed, the server gone) ends it cleanly.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/faults/desktop.h"

namespace faults {
namespace {

using e2e::Clock;
using e2e::Demo;
using e2e::Exit;
using e2e::OutputMode;
using e2e::WaitUntil;

class Openbox : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<Desktop>(e2e::SourceDir() + "/xorg-dummy.conf");
    display_ = desktop_->display();
    ASSERT_EQ(OutputMode(display_), "1024x768") << desktop_->server().Log();
  }
  // The demo drawing at 800x600 with the focus; its window id, or "" on failure.
  std::string StartDemo() {
    demo_ = std::make_unique<Demo>(display_);
    if (!demo_->WaitForMode("800x600", 30s) || !demo_->WaitForPicture(30s)) return "";
    std::string window = demo_->WaitForWindow();
    if (window.empty() || !desktop_->WaitForActive(window)) return "";
    return window;
  }
  bool ModeBecomes(const std::string& mode) {
    return WaitUntil([&] { return OutputMode(display_) == mode; }, 20s);
  }
  std::unique_ptr<Desktop> desktop_;
  std::string display_;
  std::unique_ptr<Demo> demo_;
};

// How the focus is taken away: another window focused, or the demo minimised.
enum class Away { kFocusOther, kMinimise };
void PrintTo(Away a, std::ostream* os) { *os << (a == Away::kFocusOther ? "focus other" : "minimise"); }

class FocusAway : public Openbox, public ::testing::WithParamInterface<Away> {};

TEST_P(FocusAway, DesktopModeWhileAwayAnd800x600Again) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  if (GetParam() == Away::kFocusOther)
    e2e::Run({"xdotool", "windowfocus", "--sync", desktop_->other_window()}, display_);
  else
    e2e::Run({"xdotool", "windowminimize", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes("1024x768")) << demo_->Report();
  EXPECT_TRUE(WaitUntil([&] { return Iconified(display_, window); }, 10s)) << "not iconified";
  // Still drawing: the loop keeps burning CPU time while the window is iconified.
  const long before = CpuTicks(demo_->process().pid());
  EXPECT_TRUE(WaitUntil([&] { return CpuTicks(demo_->process().pid()) > before + 10; }, 20s))
      << "the demo stopped working while away\n" << demo_->Report();
  ASSERT_TRUE(demo_->process().Running()) << demo_->Report();

  e2e::Run({"xdotool", "windowactivate", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes("800x600")) << demo_->Report();
  EXPECT_TRUE(demo_->WaitForPicture(20s)) << demo_->Report();
  std::optional<Exit> exit = demo_->EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

INSTANTIATE_TEST_SUITE_P(Faults, FocusAway, ::testing::Values(Away::kFocusOther, Away::kMinimise),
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
TEST_F(Openbox, KeyHeldAcrossTheSwitchIsNotHeld) {
  ASSERT_EQ(e2e::Run({"xset", "r", "off"}, display_).code, 0);
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  e2e::Run({"xdotool", "windowfocus", "--sync", desktop_->other_window()}, display_);
  ASSERT_TRUE(ModeBecomes("1024x768")) << demo_->Report();

  e2e::HeldKey escape(display_, "Escape");
  e2e::Run({"xdotool", "windowactivate", "--sync", window}, display_);
  ASSERT_TRUE(ModeBecomes("800x600")) << demo_->Report();
  EXPECT_TRUE(demo_->WaitForPicture(20s)) << demo_->Report();
  // A frame takes about 16 ms: a second of frames with Escape down.
  EXPECT_FALSE(WaitUntil([&] { return !demo_->process().Running(); }, 1s))
      << "Escape held across the switch ended the demo\n" << demo_->Report();
  escape.Release();
  EXPECT_FALSE(WaitUntil([&] { return !demo_->process().Running(); }, 500ms))
      << "releasing Escape ended the demo\n" << demo_->Report();

  std::optional<Exit> exit = demo_->EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
  EXPECT_EQ(OutputMode(display_), "1024x768");
}

// Ends from outside the program, each expected to restore the desktop mode and
// exit with code 0 without a word on stderr.
enum class End { kSigint, kSigterm, kCloseByWindowManager };
void PrintTo(End e, std::ostream* os) { *os << static_cast<int>(e); }

class EndFromOutside : public Openbox, public ::testing::WithParamInterface<End> {
 protected:
  void ExpectCleanEnd() {
    std::optional<Exit> exit = demo_->process().Wait(20s);
    EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
    EXPECT_EQ(OutputMode(display_), "1024x768");
    EXPECT_EQ(demo_->process().Stderr(), "");
  }
};

TEST_P(EndFromOutside, RestoresTheDesktopModeAndExitsWith0) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  switch (GetParam()) {
    case End::kSigint: demo_->process().Signal(SIGINT); break;
    case End::kSigterm: demo_->process().Signal(SIGTERM); break;
    case End::kCloseByWindowManager:
      // Asked of openbox (_NET_CLOSE_WINDOW), which sends WM_DELETE_WINDOW.
      e2e::Run({"wmctrl", "-i", "-c", window}, display_);
      break;
  }
  ExpectCleanEnd();
}

// xdotool's windowclose destroys the window from outside the program; the
// program learns it from the errors its next requests get. Disabled: Mesa's
// software driver, drawing into the vanished window before that, now and then
// corrupts its own heap and aborts while the context is destroyed (about one
// run in fifty on a loaded machine). Run it with --gtest_also_run_disabled_tests.
using WindowDestroyed = EndFromOutside;
TEST_F(WindowDestroyed, DISABLED_ByAnotherClientRestoresTheDesktopModeAndExitsWith0) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  e2e::Run({"xdotool", "windowclose", window}, display_);
  ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Faults, EndFromOutside,
                         ::testing::Values(End::kSigint, End::kSigterm, End::kCloseByWindowManager),
                         [](const auto& info) {
                           switch (info.param) {
                             case End::kSigint: return "Sigint";
                             case End::kSigterm: return "Sigterm";
                             case End::kCloseByWindowManager: return "CloseByWindowManager";
                           }
                           return "";
                         });

// The X server going away mid-run: a clear error and exit code 1, not a hang.
TEST(ServerGone, EndsWithAnErrorAndCode1) {
  auto server = e2e::XServer::Xvfb("800x600x24");
  Demo demo(server->display());
  ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
  server.reset();  // the server stops and closes every connection
  std::optional<Exit> exit = demo.process().Wait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_NE(demo.process().Stderr().find("Lost the connection to the X server"), std::string::npos)
      << demo.Report();
}

}  // namespace
}  // namespace faults

// Every way out of the built program, each in one place: Escape, the signals
// that ask it to end, the window manager's close, the window destroyed, a
// display mode refused, no display at all, the X server gone and a texture that
// cannot be loaded. Where the mode really switches (the dummy-driver Xorg), the
// desktop's 1024x768 must be back afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sstream>

#include "tests/program/harness.h"

namespace program {
namespace {

// Xorg with the dummy driver, offering 800x600 at 60 Hz on a 1024x768 desktop.
class DummyXorg : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = XServer::Xorg();
    display_ = server_->display();
  }
  std::unique_ptr<XServer> server_;
  std::string display_;
};

// Escape held after frames have been drawn, or as soon as the window is up,
// during the rate measurement, when the loop's first test sees it and the
// program normally ends before drawing a frame.
enum class EscapeAt { kAfterThePicture, kWindowUp };
void PrintTo(EscapeAt e, std::ostream* os) {
  *os << (e == EscapeAt::kAfterThePicture ? "after the picture" : "window up");
}

class Escape : public DummyXorg, public ::testing::WithParamInterface<EscapeAt> {};

TEST_P(Escape, EndsWithCode0AndTheDesktopModeBack) {
  Demo demo(display_);
  if (GetParam() == EscapeAt::kAfterThePicture) {
    ASSERT_TRUE(demo.WaitForMode(kProgramMode)) << demo.Report();
    ASSERT_TRUE(demo.WaitForPicture()) << demo.Report();
    EXPECT_EQ(OutputMode(display_), kProgramMode);
  } else {
    ASSERT_FALSE(demo.WaitForWindow().empty()) << demo.Report();
  }
  std::optional<Exit> exit = demo.EscapeAndWait();
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

INSTANTIATE_TEST_SUITE_P(Ends, Escape,
                         ::testing::Values(EscapeAt::kAfterThePicture, EscapeAt::kWindowUp),
                         [](const auto& info) {
                           return info.param == EscapeAt::kAfterThePicture
                                      ? "AfterThePicture"
                                      : "AsSoonAsTheWindowIsUp";
                         });

// Ends from outside the program while it draws with the focus under openbox,
// each expected to restore the desktop mode and exit with code 0 without a
// word on stderr.
enum class End { kSigint, kSigterm, kCloseByWindowManager };
void PrintTo(End e, std::ostream* os) { *os << static_cast<int>(e); }

class EndFromOutside : public DesktopTest, public ::testing::WithParamInterface<End> {
 protected:
  void ExpectCleanEnd() {
    std::optional<Exit> exit = demo_->process().Wait(20s);
    EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
    EXPECT_EQ(OutputMode(display_), kDesktopMode);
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
      RunCommand({"wmctrl", "-i", "-c", window}, display_);
      break;
  }
  ExpectCleanEnd();
}

INSTANTIATE_TEST_SUITE_P(Ends, EndFromOutside,
                         ::testing::Values(End::kSigint, End::kSigterm, End::kCloseByWindowManager),
                         [](const auto& info) {
                           switch (info.param) {
                             case End::kSigint: return "Sigint";
                             case End::kSigterm: return "Sigterm";
                             case End::kCloseByWindowManager: return "CloseByWindowManager";
                           }
                           return "";
                         });

// xdotool's windowclose destroys the window from outside the program; the
// program learns it from the errors its next requests get. Disabled: Mesa's
// software driver, drawing into the vanished window before that, now and then
// corrupts its own heap and aborts while the context is destroyed (about one
// run in fifty on a loaded machine). Run it with --gtest_also_run_disabled_tests.
using WindowDestroyed = EndFromOutside;
TEST_F(WindowDestroyed, DISABLED_ByAnotherClientRestoresTheDesktopModeAndExitsWith0) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  RunCommand({"xdotool", "windowclose", window}, display_);
  ExpectCleanEnd();
}

// Monitors that refuse 800x600 at 60 Hz: one offering 800x600 only at 75 Hz is
// taken at that rate; one without 800x600 ends the program with the mode error
// before anything changes on the screen.
TEST(RefusedMode, SizeOfferedOnlyAtAnotherRateIsAccepted) {
  auto server = XServer::Xorg(Monitor::k800x600At75);
  const std::string& display = server->display();
  ASSERT_EQ(RunCommand({"xrandr"}, display).out.find("60.0"), std::string::npos)
      << "the server offers a 60 Hz mode";
  Demo demo(display);
  ASSERT_TRUE(demo.WaitForMode(kProgramMode, 30s)) << demo.Report();
  ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
  EXPECT_EQ(OutputMode(display), kProgramMode);
  std::optional<Exit> exit = demo.EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display), kDesktopMode);
}

TEST(RefusedMode, NoSuchSizeEndsWithTheModeError) {
  auto server = XServer::Xorg(Monitor::kNo800x600);
  const std::string& display = server->display();
  ASSERT_EQ(RunCommand({"xrandr"}, display).out.find(kProgramMode), std::string::npos)
      << "the server offers 800x600";
  Demo demo(display);
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_TRUE(HasLine(demo.process().Stderr(), kModeRefused)) << demo.Report();
  EXPECT_EQ(OutputMode(display), kDesktopMode);
}

// No X server to talk to, with DISPLAY unset or naming a display nobody
// serves: the display error, then GLFW's own account of it, and exit code 1.
class NoDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(NoDisplay, EndsWithTheDisplayErrorAndCode1) {
  Demo demo(GetParam());
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  std::istringstream lines(demo.process().Stderr());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(first, kNoDisplay) << demo.Report();
  EXPECT_NE(second, "") << "no detail from GLFW\n" << demo.Report();
}

INSTANTIATE_TEST_SUITE_P(Ends, NoDisplay, ::testing::Values("", ":65000"),
                         [](const auto& info) {
                           return std::string(info.param).empty() ? "Unset" : "Unserved";
                         });

// The X server going away mid-run: a clear error and exit code 1, not a hang.
TEST(ServerGone, EndsWithAnErrorAndCode1) {
  auto server = XServer::Xvfb();
  Demo demo(server->display());
  ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
  server.reset();  // the server stops and closes every connection
  std::optional<Exit> exit = demo.process().Wait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_TRUE(HasLine(demo.process().Stderr(), kConnectionLost)) << demo.Report();
}

// A texture that cannot be loaded is fatal, with the display already open at
// 800x600: the null-object error, exit code 1, and the desktop mode back. The
// second texture is loaded after the field is built and the first uploaded.
struct FatalCase {
  const char* slot;
  const char* file;  // corpus entry put in its place
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.file << " as " << c.slot; }

class FatalTexture : public DummyXorg, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalTexture, EndsWithTheNullObjectErrorAndTheDesktopModeBack) {
  Installed install({{GetParam().slot, CorpusTexture(GetParam().file)}});
  Demo demo(display_, install.binary());
  // The rate measurement holds the display open for about a second before the
  // textures load, so the switch is normally seen; a loaded machine may miss it.
  bool switched = demo.WaitForMode(kProgramMode, 30s);
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_TRUE(HasLine(demo.process().Stderr(), kNullObject)) << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
  if (!switched) std::cout << "note: 800x600 was not caught in force before the error\n";
}

INSTANTIATE_TEST_SUITE_P(Ends, FatalTexture,
                         ::testing::Values(FatalCase{kTexture1, "missing.png"},
                                           FatalCase{kTexture2, "missing.png"},
                                           FatalCase{kTexture2, "zlib-broken.png"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.slot) == kTexture1
                                                  ? "Texture1"
                                                  : "Texture2";
                           return name + (std::string(info.param.file) == "missing.png"
                                              ? "Missing"
                                              : "Undecodable");
                         });

}  // namespace
}  // namespace program

// Every way out of the built program, each in one place: Escape, the signals
// that ask it to end, the window manager's close, the window destroyed, a
// display mode refused, no display at all, the X server gone, a texture that
// cannot be loaded, the ends the program cannot handle itself, missing
// standard streams and Ctrl-C before the main loop. Where the mode really switches (the dummy-driver Xorg), the
// desktop's 1024x768 must be back afterwards.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/program/harness.h"

namespace program {
namespace {

using DummyXorg = XorgTest;

// Escape held after frames have been drawn, or as soon as the window is up,
// during the rate measurement, when the loop's first test sees it and the
// program normally ends before drawing a frame.
enum class EscapeAt { kAfterThePicture, kWindowUp };
void PrintTo(EscapeAt e, std::ostream* os) {
  *os << (e == EscapeAt::kAfterThePicture ? "after the picture" : "window up");
}

class Escape : public DummyXorg, public ::testing::WithParamInterface<EscapeAt> {};

TEST_P(Escape, EndsWithCode0AndTheDesktopModeBack) {
  Installed install;
  Demo demo(display_, install.binary());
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
  // The guardian, told that the mode is back, is gone as well.
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(install.binary()).empty(); }, 10s))
      << "a process of the program's outlives it";
}

INSTANTIATE_TEST_SUITE_P(Ends, Escape,
                         ::testing::Values(EscapeAt::kAfterThePicture, EscapeAt::kWindowUp),
                         [](const auto& info) {
                           return info.param == EscapeAt::kAfterThePicture
                                      ? "AfterThePicture"
                                      : "AsSoonAsTheWindowIsUp";
                         });

// Ends asked from outside while the program draws with the focus under
// openbox, each with the desktop mode back and not a word on stderr: the
// signals end the process by that same signal, after the program has
// restored the mode itself, so that a shell or a supervisor sees how it
// ended; the window manager's close ends it with code 0.
enum class End { kSigint, kSigterm, kSighup, kCloseByWindowManager };
void PrintTo(End e, std::ostream* os) { *os << static_cast<int>(e); }

class EndFromOutside : public DesktopTest, public ::testing::WithParamInterface<End> {
 protected:
  void ExpectCleanEnd(const std::optional<Exit>& exit, int signal) {
    if (signal)
      EXPECT_TRUE(EndedBySignal(exit, signal)) << Describe(exit) << "\n" << demo_->Report();
    else
      EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo_->Report();
    EXPECT_EQ(OutputMode(display_), kDesktopMode);
    EXPECT_EQ(demo_->process().Stderr(), "");
  }
};

TEST_P(EndFromOutside, RestoresTheDesktopModeAndEndsAsAsked) {
  const std::string window = StartDemo();
  ASSERT_FALSE(window.empty()) << demo_->Report();
  int signal = 0;
  switch (GetParam()) {
    case End::kSigint: signal = SIGINT; break;
    case End::kSigterm: signal = SIGTERM; break;
    case End::kSighup: signal = SIGHUP; break;  // the terminal closed
    case End::kCloseByWindowManager:
      // Asked of openbox (_NET_CLOSE_WINDOW), which sends WM_DELETE_WINDOW.
      RunCommand({"wmctrl", "-i", "-c", window}, display_);
      break;
  }
  if (signal) demo_->process().Signal(signal);
  ExpectCleanEnd(demo_->process().Wait(20s), signal);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndFromOutside,
                         ::testing::Values(End::kSigint, End::kSigterm, End::kSighup,
                                           End::kCloseByWindowManager),
                         [](const auto& info) {
                           switch (info.param) {
                             case End::kSigint: return "Sigint";
                             case End::kSigterm: return "Sigterm";
                             case End::kSighup: return "Sighup";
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
  ExpectCleanEnd(demo_->process().Wait(20s), 0);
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

// A screen whose colours are not 8 bits a channel (16-bit 5/6/5, 30-bit
// 10/10/10) offers no 32-bit mode: the mode error, before any window is made.
class ScreenWithout32Bit : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenWithout32Bit, EndsWithTheModeError) {
  std::unique_ptr<XServer> server = XServer::Xvfb(GetParam());
  Demo demo(server->display());
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_TRUE(HasLine(demo.process().Stderr(), kModeRefused)) << demo.Report();
}

INSTANTIATE_TEST_SUITE_P(Ends, ScreenWithout32Bit, ::testing::Values("800x600x16", "800x600x30"),
                         [](const auto& info) {
                           return std::string(info.param).substr(8) + "BitScreen";
                         });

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

// Ends the program cannot handle itself: killed outright, a crash, a signal it
// does not handle, or its X client killed by another (the server closes the
// program's connection and lives on). The guardian it forked at start puts
// the desktop mode back, and is gone soon after.
enum class Unhandled { kSigkill, kCrash, kSigquit, kClientKilled };
void PrintTo(Unhandled u, std::ostream* os) { *os << static_cast<int>(u); }

class EndNotHandled : public DummyXorg, public ::testing::WithParamInterface<Unhandled> {};

TEST_P(EndNotHandled, TheGuardianRestoresTheDesktopMode) {
  Installed install;
  Demo demo(display_, install.binary());
  ASSERT_TRUE(demo.WaitForMode(kProgramMode, 30s)) << demo.Report();
  ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
  int signal = 0;
  switch (GetParam()) {
    case Unhandled::kSigkill: signal = SIGKILL; break;
    case Unhandled::kCrash: signal = SIGSEGV; break;
    case Unhandled::kSigquit: signal = SIGQUIT; break;
    case Unhandled::kClientKilled: {
      const std::string window = demo.WaitForWindow();
      ASSERT_FALSE(window.empty()) << demo.Report();
      RunCommand({"xdotool", "windowkill", window}, display_);
      break;
    }
  }
  if (signal) demo.process().Signal(signal);
  std::optional<Exit> exit = demo.process().Wait(20s);
  if (signal) {
    EXPECT_TRUE(EndedBySignal(exit, signal)) << Describe(exit) << "\n" << demo.Report();
  } else {
    EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
    EXPECT_TRUE(HasLine(demo.process().Stderr(), kConnectionLost)) << demo.Report();
  }
  EXPECT_TRUE(WaitUntil([&] { return OutputMode(display_) == kDesktopMode; }, 10s))
      << "the mode stays " << OutputMode(display_);
  EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(install.binary()).empty(); }, 10s))
      << "the guardian outlives the program";
}

INSTANTIATE_TEST_SUITE_P(Ends, EndNotHandled,
                         ::testing::Values(Unhandled::kSigkill, Unhandled::kCrash,
                                           Unhandled::kSigquit, Unhandled::kClientKilled),
                         [](const auto& info) {
                           switch (info.param) {
                             case Unhandled::kSigkill: return "Sigkill";
                             case Unhandled::kCrash: return "Crash";
                             case Unhandled::kSigquit: return "Sigquit";
                             case Unhandled::kClientKilled: return "ClientKilled";
                           }
                           return "";
                         });

// Standard streams the program was not given: closed, or a pipe nobody reads.
// A fatal error (the first texture missing) still says nothing into the X
// connection, is not cut short by SIGPIPE, ends with code 1 and brings the
// desktop mode back; nothing hangs.
struct StreamsCase {
  const char* name;
  std::array<Stream, 3> streams;
};
void PrintTo(const StreamsCase& c, std::ostream* os) { *os << c.name; }

class MissingStreams : public DummyXorg, public ::testing::WithParamInterface<StreamsCase> {};

TEST_P(MissingStreams, FatalErrorStillEndsWithCode1AndTheDesktopModeBack) {
  Installed install({{kTexture1, {Texture::Kind::kNothing, ""}}});
  Options options;
  options.streams = GetParam().streams;
  Demo demo(display_, install.binary(), options);
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MissingStreams,
    ::testing::Values(
        StreamsCase{"StderrClosed", {Stream::kDefault, Stream::kDefault, Stream::kClosed}},
        StreamsCase{"AllThreeClosed", {Stream::kClosed, Stream::kClosed, Stream::kClosed}},
        StreamsCase{"StderrADeadPipe", {Stream::kDefault, Stream::kDefault, Stream::kDeadPipe}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl-C (SIGINT to the whole process group, as a terminal sends it) before
// the main loop runs: during the rate measurement, the display open, it ends
// by SIGINT with the desktop mode back; with start-up blocked on an X server
// that takes the connection and never answers, it still ends by SIGINT, within
// a fraction of a second, although no check of the program is reached.
TEST_F(DummyXorg, CtrlCDuringTheRateMeasurementEndsBySigint) {
  Demo demo(display_);
  ASSERT_FALSE(demo.WaitForWindow().empty()) << demo.Report();
  demo.process().SignalGroup(SIGINT);
  std::optional<Exit> exit = demo.process().Wait(20s);
  EXPECT_TRUE(EndedBySignal(exit, SIGINT)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(OutputMode(display_), kDesktopMode);
}

class BlockedStartUp : public ::testing::TestWithParam<std::chrono::milliseconds> {};

TEST_P(BlockedStartUp, CtrlCEndsItBySigint) {
  SilentXServer silent;
  Demo demo(silent.display());
  std::this_thread::sleep_for(GetParam());
  ASSERT_TRUE(demo.process().Running()) << demo.Report();
  const Clock::time_point sent = Clock::now();
  demo.process().SignalGroup(SIGINT);
  std::optional<Exit> exit = demo.process().Wait(20s);
  EXPECT_TRUE(EndedBySignal(exit, SIGINT)) << Describe(exit) << "\n" << demo.Report();
  std::cout << "ended "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count()
            << " ms after SIGINT\n";
}

// Early, the program waits for its guardian; later it is blocked inside the
// display's opening.
INSTANTIATE_TEST_SUITE_P(Ends, BlockedStartUp, ::testing::Values(300ms, 3000ms),
                         [](const auto& info) {
                           return "After" + std::to_string(info.param.count()) + "ms";
                         });

}  // namespace
}  // namespace program

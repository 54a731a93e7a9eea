// Monitors that refuse 800x600 at 60 Hz: one offering 800x600 only at 75 Hz is
// taken at that rate; one without 800x600 ends the program with the mode error
// before anything changes on the screen.
#include <gtest/gtest.h>

#include "tests/faults/desktop.h"

namespace faults {
namespace {

using e2e::Demo;
using e2e::Exit;

TEST(RefusedMode, SizeOfferedOnlyAtAnotherRateIsAccepted) {
  auto server = e2e::XServer::Xorg(FaultsDir() + "/xorg-800x600-75.conf");
  const std::string& display = server->display();
  ASSERT_EQ(e2e::OutputMode(display), "1024x768") << server->Log();
  ASSERT_EQ(e2e::Run({"xrandr"}, display).out.find("60.0"), std::string::npos)
      << "the server offers a 60 Hz mode";
  Demo demo(display);
  ASSERT_TRUE(demo.WaitForMode("800x600", 30s)) << demo.Report();
  ASSERT_TRUE(demo.WaitForPicture(30s)) << demo.Report();
  EXPECT_EQ(e2e::OutputMode(display), "800x600");
  std::optional<Exit> exit = demo.EscapeAndWait(20s);
  EXPECT_TRUE(EndedWithCode(exit, 0)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_EQ(e2e::OutputMode(display), "1024x768");
}

TEST(RefusedMode, NoSuchSizeEndsWithTheModeError) {
  auto server = e2e::XServer::Xorg(FaultsDir() + "/xorg-no-800x600.conf");
  const std::string& display = server->display();
  ASSERT_EQ(e2e::OutputMode(display), "1024x768") << server->Log();
  ASSERT_EQ(e2e::Run({"xrandr"}, display).out.find("800x600"), std::string::npos)
      << "the server offers 800x600";
  Demo demo(display);
  std::optional<Exit> exit = demo.process().Wait(30s);
  EXPECT_TRUE(EndedWithCode(exit, 1)) << Describe(exit) << "\n" << demo.Report();
  EXPECT_NE(demo.process().Stderr().find(kModeRefused), std::string::npos) << demo.Report();
  EXPECT_EQ(e2e::OutputMode(display), "1024x768");
}

}  // namespace
}  // namespace faults

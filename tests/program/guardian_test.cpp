// The guardian on its own, under a dummy-driver Xorg: a child process plays
// the program (it starts the guardian, changes the mode as the display does,
// and ends), and the test, the guardian's reaper once the child is gone, sees
// what the guardian does and that it ends.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/x11_internal.h"
#include "tests/program/harness.h"

namespace program {
namespace {

// The processes whose parent is this one and whose name is this program's,
// zombies included: the guardian, once it has been handed to this process.
std::vector<pid_t> OwnOrphans() {
  const std::optional<ProcStat> self = ReadStat(getpid());
  std::vector<pid_t> found;
  for (pid_t pid : AllProcesses()) {
    const std::optional<ProcStat> stat = ReadStat(pid);
    if (self && stat && stat->parent == getpid() && stat->name == self->name) found.push_back(pid);
  }
  return found;
}

enum class ProgramEnd { kWithoutSaying, kSayingRestored, kServerGone };
void PrintTo(ProgramEnd e, std::ostream* os) { *os << static_cast<int>(e); }

class Guardian : public XorgTest, public ::testing::WithParamInterface<ProgramEnd> {};

TEST_P(Guardian, RestoresOnlyWhenTheProgramDidNotAndEndsSoonAfter) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const ProgramEnd end = GetParam();
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    setenv("DISPLAY", display_.c_str(), 1);
    platform::StartGuardian();
    platform::AwaitGuardian();
    // As GLFW does: the CRTC alone, the screen keeps its size.
    const std::string set = "xrandr --fb 1024x768 --output DUMMY0 --mode 800x600_60";
    if (std::system(set.c_str()) != 0) _exit(2);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(3);  // the test has seen the mode, and maybe stopped the server
    if (end == ProgramEnd::kSayingRestored) platform::DismissGuardian();
    _exit(0);
  }
  close(go[0]);
  EXPECT_TRUE(WaitUntil([&] { return OutputMode(display_) == kProgramMode; }, 20s));
  if (end == ProgramEnd::kServerGone) server_.reset();
  ASSERT_EQ(write(go[1], "x", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  // The guardian was forked twice, so it is this process's now, or gone.
  const std::vector<pid_t> guardians = OwnOrphans();
  EXPECT_EQ(guardians.size(), 1u);
  for (pid_t guardian : guardians) {
    EXPECT_TRUE(WaitUntil([&] { return waitpid(guardian, nullptr, WNOHANG) == guardian; }, 10s))
        << "the guardian outlives the program";
  }
  if (end == ProgramEnd::kWithoutSaying) {
    EXPECT_EQ(OutputMode(display_), kDesktopMode);
  } else if (end == ProgramEnd::kSayingRestored) {
    EXPECT_EQ(OutputMode(display_), kProgramMode);
  }
}

INSTANTIATE_TEST_SUITE_P(Guardian, Guardian,
                         ::testing::Values(ProgramEnd::kWithoutSaying, ProgramEnd::kSayingRestored,
                                           ProgramEnd::kServerGone),
                         [](const auto& info) {
                           switch (info.param) {
                             case ProgramEnd::kWithoutSaying: return "ProgramEndsWithoutSaying";
                             case ProgramEnd::kSayingRestored: return "ProgramSaysItRestored";
                             case ProgramEnd::kServerGone: return "ServerGone";
                           }
                           return "";
                         });

}  // namespace
}  // namespace program

// EndProgram, RuntimeError, the end handlers and the end signals, in child
// processes: the exit code or signal, the exact text on standard error, and
// each handler run once, last registered first, whichever way the program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/program_internal.h"

namespace {

using platform::AtEnd;
using platform::RunEndHandlers;
using testing::Eq;
using testing::ExitedWithCode;
using testing::KilledBySignal;

void First() { std::fputs("first\n", stderr); }
void Second() { std::fputs("second\n", stderr); }
// A handler that fails in turn, as EndGraphics may.
void Failing() {
  std::fputs("failing\n", stderr);
  RuntimeError("inner error");
}
void Quitting() {
  std::fputs("quitting\n", stderr);
  EndProgram();
}

void RegisterTwoTwice() {
  AtEnd(First);
  AtEnd(Second);
  AtEnd(First);  // kept once, at its first place
}

TEST(EndProgram, RunsHandlersLastFirstOnceThenExitsZero) {
  EXPECT_EXIT((RegisterTwoTwice(), EndProgram()), ExitedWithCode(0), Eq("second\nfirst\n"));
  EXPECT_EXIT(EndProgram(), ExitedWithCode(0), Eq(""));
  // Handlers already run are not run again on the way out.
  EXPECT_EXIT((RegisterTwoTwice(), RunEndHandlers(), RunEndHandlers(), EndProgram()),
              ExitedWithCode(0), Eq("second\nfirst\n"));
}

TEST(RuntimeError, PrintsMessageAndDetailThenRunsHandlersAndExitsOne) {
  EXPECT_EXIT((RegisterTwoTwice(), RuntimeError("Unable to calculate tex size")), ExitedWithCode(1),
              Eq("Unable to calculate tex size\nsecond\nfirst\n"));
  EXPECT_EXIT(RuntimeError("Attempt to access field or method of Null object",
                           "texture2.png: cannot be opened (No such file or directory)"),
              ExitedWithCode(1),
              Eq("Attempt to access field or method of Null object\n"
                 "texture2.png: cannot be opened (No such file or directory)\n"));
}

TEST(EndHandlers, HandlerThatEndsTheProgramDoesNotRunAnyHandlerTwice) {
  // EndProgram -> Failing -> RuntimeError: the rest still run, once, and the code is 1.
  EXPECT_EXIT((AtEnd(First), AtEnd(Failing), AtEnd(Second), EndProgram()), ExitedWithCode(1),
              Eq("second\nfailing\ninner error\nfirst\n"));
  // A fatal error stays a failure even when a handler then ends the program normally.
  EXPECT_EXIT((AtEnd(First), AtEnd(Quitting), RuntimeError("outer")), ExitedWithCode(1),
              Eq("outer\nquitting\nfirst\n"));
}

TEST(EndHandlers, RunWhenTheProgramExitsAnyOtherWay) {
  // A return from main (or exit) runs them too, and keeps its code.
  EXPECT_EXIT((RegisterTwoTwice(), std::exit(3)), ExitedWithCode(3), Eq("second\nfirst\n"));
  EXPECT_EXIT((AtEnd(First), AtEnd(Failing), std::exit(0)), ExitedWithCode(1),
              Eq("failing\ninner error\nfirst\n"));
  EXPECT_EXIT((AtEnd(First), AtEnd(Quitting), std::exit(0)), ExitedWithCode(0),
              Eq("quitting\nfirst\n"));
}

// A closed descriptor 0, 1 or 2 is filled with /dev/null before anything else
// can take it (an X connection would otherwise receive the error text), and a
// write to a dead pipe fails instead of killing the program.
void CheckStreamsAfterClosing(int closed) {
  struct stat null_device;
  if (stat("/dev/null", &null_device) != 0) _exit(10);
  const int lowest_free = open("/dev/null", O_RDONLY);  // above 0, 1 and 2, still open here
  close(lowest_free);
  if (closed & 1) close(0);
  if (closed & 2) close(1);
  if (closed & 4) close(2);
  platform::OpenStandardStreams();
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) _exit(11 + fd);
    if ((closed >> fd & 1) && st.st_rdev != null_device.st_rdev) _exit(14 + fd);
  }
  if (open("/dev/null", O_RDONLY) != lowest_free) _exit(17);  // nothing else was opened
  int dead[2];
  if (pipe(dead) != 0) _exit(18);
  close(dead[0]);
  if (write(dead[1], "x", 1) != -1) _exit(19);  // EPIPE, no SIGPIPE
  _exit(0);
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullAndSigpipeIsIgnored) {
  for (int closed : {0, 1, 2, 4, 5, 7})
    EXPECT_EXIT(CheckStreamsAfterClosing(closed), ExitedWithCode(0), "") << "closed mask " << closed;
}

// An end signal is carried out at the program's next check: the handlers run
// and the process ends by that same signal.
void SignalThenCheck(int signal) {
  platform::InstallEndSignals();
  AtEnd(First);
  raise(signal);
  std::fputs("after the signal\n", stderr);
  platform::EndIfRequested();
  std::fputs("not reached\n", stderr);
  std::exit(0);
}

TEST(EndSignals, EndAtTheNextCheckByTheSameSignal) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    EXPECT_EXIT(SignalThenCheck(signal), KilledBySignal(signal), Eq("after the signal\nfirst\n"))
        << strsignal(signal);
}

// A program that never gets to its check (blocked in a call that does not
// return) still ends by the signal, soon, without running the handlers.
void SignalThenBlock() {
  platform::InstallEndSignals();
  AtEnd(First);
  raise(SIGTERM);
  for (;;) pause();
}

TEST(EndSignals, EndByTheSignalWhenNoCheckComes) {
  EXPECT_EXIT(SignalThenBlock(), KilledBySignal(SIGTERM), Eq(""));
}

// A signal ignored from the start (nohup, a background job) stays ignored.
void IgnoredHangupThenCheck() {
  signal(SIGHUP, SIG_IGN);
  platform::InstallEndSignals();
  raise(SIGHUP);
  platform::EndIfRequested();
  std::exit(0);
}

TEST(EndSignals, SignalIgnoredFromTheStartStaysIgnored) {
  EXPECT_EXIT(IgnoredHangupThenCheck(), ExitedWithCode(0), Eq(""));
}

// Only the first end signal counts; a second before the check changes nothing.
void TwoSignalsThenCheck() {
  platform::InstallEndSignals();
  raise(SIGHUP);
  raise(SIGTERM);
  platform::EndIfRequested();
  std::exit(0);
}

TEST(EndSignals, TheFirstOfTwoSignalsDecides) {
  EXPECT_EXIT(TwoSignalsThenCheck(), KilledBySignal(SIGHUP), Eq(""));
}

}  // namespace

// EndProgram, RuntimeError and the end handlers, in child processes: the exit
// code, the exact text on standard error, and each handler run once, last
// registered first, whichever way the program ends.
#include <gtest/gtest.h>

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

}  // namespace

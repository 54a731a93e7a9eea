// EndProgram and RuntimeError that throw instead of exiting. They replace
// platform/program.cpp in this executable, which therefore never pulls it in.
#include "tests/scene/program_standins.h"

#include "platform/platform.h"
#include "tests/glrecord/glrecord.h"

void EndProgram() {
  glrecord::Record("EndProgram");
  throw ProgramEnded{};
}

void RuntimeError(const std::string& message, const std::string& detail) {
  glrecord::Record("RuntimeError");
  throw FatalError(detail.empty() ? message : message + "\n" + detail);
}

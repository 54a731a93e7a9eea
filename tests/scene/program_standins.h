// The program's ends, turned into exceptions so that a test can run the module
// body to its end and look at what it did.
#pragma once

#include <stdexcept>
#include <string>

struct ProgramEnded {};  // thrown by EndProgram, after recording itself

struct FatalError : std::runtime_error {  // thrown by RuntimeError
  using std::runtime_error::runtime_error;
};

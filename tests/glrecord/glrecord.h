// The recording GL library: stands in for libGL (and the few GLU, GLEW and
// display entry points the scene calls) in command-stream tests. Every call is
// appended to one log with its exact argument bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glrecord {

// One recorded call. Each argument is kept as its bit pattern: a float as its
// 32 bits, a double as its 64 bits, an integer or enum as its value; an array
// argument (glMaterialfv, glLightfv) as its elements, in order.
struct Call {
  std::string name;
  std::vector<std::uint64_t> args;
};

const std::vector<Call>& Calls();
void Clear();  // empty the log; the glGenLists answer keeps counting

// Append a call made by a stand-in outside libGL (Flip, GLTexFromPixmap, ...).
void Record(std::string name, std::vector<std::uint64_t> args = {});

// The name that the next glGenLists answers (default: 1, then counting up).
void SetGenListsAnswer(std::uint32_t name);

std::uint64_t Bits(float f);   // a float argument's bits, as recorded
std::uint64_t Bits(double d);  // a double argument's bits, as recorded

}  // namespace glrecord

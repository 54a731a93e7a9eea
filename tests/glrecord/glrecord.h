// The recording GL library: stands in for libGL (and the few GLU and GLEW entry
// points the scene calls) in command-stream tests. Every call is appended to
// one log with its exact argument bits. With recording off the entry points do
// nothing but answer, so a benchmark can time the models and the scene alone.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace glrecord {

// One recorded call. Each argument is kept as its bit pattern: a float as its
// 32 bits, a double as its 64 bits, an integer or enum as its value; an array
// argument (glMaterialfv, glLightfv) as its elements, in order. Two calls are
// equal when the names and all the bits agree.
struct Call {
  std::string name;
  std::vector<std::uint64_t> args;
  bool operator==(const Call&) const = default;
};

// How GoogleTest shows a call: name(0x..., 0x...).
void PrintTo(const Call& call, std::ostream* os);

// How GoogleTest shows a stream of calls: one call a line (line n + 1 is call
// n), written as an escaped string so that a failed EXPECT_EQ of two streams
// also shows GoogleTest's line diff, from the first call that differs.
void PrintTo(const std::vector<Call>& calls, std::ostream* os);

const std::vector<Call>& Calls();
void Clear();  // empty the log; the glGenLists answer keeps counting

// Recording is on from the start; off, nothing is appended to the log.
void SetRecording(bool on);

// Append a call made by a stand-in outside libGL (Flip, GLTexFromPixmap, ...).
void Record(std::string_view name, std::initializer_list<std::uint64_t> args = {});

// The name that the next glGenLists answers (default: 1, then counting up).
void SetGenListsAnswer(std::uint32_t name);

std::uint64_t Bits(float f);   // a float argument's bits, as recorded
std::uint64_t Bits(double d);  // a double argument's bits, as recorded

}  // namespace glrecord

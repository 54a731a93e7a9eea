// Running a piece of a test in a forked child: to bound or count what it
// allocates, and to see it hang or die without taking the test program along.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testchild {

// Caps this process's address space at its present size plus `headroom_bytes`,
// so that a larger allocation fails. False when the limit cannot be set.
bool LimitAddressSpace(std::uint64_t headroom_bytes);

// What a child gave back.
struct Result {
  bool finished = false;       // `body` returned (did not throw, hang or die)
  std::string output;          // what `body` returned
  long peak_growth_kb = 0;     // how far its peak resident set rose while `body` ran
};

// Runs `body` in a forked child under LimitAddressSpace(headroom_bytes). A child
// still running after `timeout_seconds` is killed: it counts as a hang.
Result Run(const std::function<std::string()>& body, std::uint64_t headroom_bytes, int timeout_seconds = 60);

}  // namespace testchild

// What the two stand-in files share: the report to the recorder and the reset
// of the display side.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace standins {

// Report a call to the recorder, when one is set.
void Report(std::string_view name, std::initializer_list<std::uint64_t> args = {});

// An int argument as recorded: its value, sign-extended.
inline std::uint64_t Int(int v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }

// The display side back to the start: no Escape, no key polls, no hook.
void ResetDisplay();

}  // namespace standins

// The engine counts time in 27 MHz ticks; the container layer in 100-ns units. 27 ticks are 10 units exactly, so
// the conversions are done in integers.
#pragma once

#include <cstdint>

namespace qva::mux {

inline constexpr int64_t kTicksPerSecond = 27'000'000;
inline constexpr int64_t kHundredNsPerSecond = 10'000'000;

// Cut toward zero, as a time before the first tick counts as 0 in the container.
constexpr int64_t TicksTo100ns(int64_t ticks) { return ticks * 10 / 27; }
constexpr int64_t HundredNsToTicks(int64_t units) { return units * 27 / 10; }

}  // namespace qva::mux

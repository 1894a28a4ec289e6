// Time of the utility layer: a monotonic millisecond tick and conversions from 100-ns units.
#pragma once

#include <cstdint>

inline constexpr int64_t kHnsPerMs = 10'000;
inline constexpr int64_t kHnsPerSecond = 10'000'000;

// Milliseconds of a monotonic clock.
[[nodiscard]] uint64_t utilTickCount();
[[nodiscard]] constexpr uint64_t utilHnsToMs(uint64_t hns) { return hns / kHnsPerMs; }
[[nodiscard]] constexpr int64_t utilMsToHns(int64_t ms) { return ms * kHnsPerMs; }
[[nodiscard]] constexpr int64_t utilSecToHns(int64_t seconds) { return seconds * kHnsPerSecond; }

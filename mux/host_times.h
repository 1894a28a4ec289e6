// What the engine makes of the times and frame durations a host announces for an input. A time or a frame no engine
// clock can hold is not used; times that go back are written as given, for the host's time wins. Each says so once
// per input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mux/host_callbacks.h"

namespace qva::mux {

enum class TimeCount : uint8_t { kTicks, kHundredNs };  // 27 MHz ticks, or 100-ns units

// The latest time the engine takes from a host: about 117 years of 27 MHz ticks, so that no conversion to 100-ns
// units and no sum of a time and durations passes 64 bits.
inline constexpr int64_t kMaxHostTicks = 100'000'000'000'000'000;

// The longest frame the engine takes from a host, in 100-ns units: what a rate of 10,000,000 over a 32-bit scale
// holds (about 429 s), so that no sum of a time and frame durations passes 64 bits, in ticks or in 100-ns units.
inline constexpr uint64_t kMaxHostFrame100ns = UINT32_MAX;

// True when a frame of `scale` / `rate` seconds (both above 0) lasts at most kMaxHostFrame100ns; otherwise warns
// that the host's `what` is not used and answers false.
[[nodiscard]] bool HostFrameUsable(const HostCallbacks& host, const char* what, uint64_t scale, uint64_t rate);

class HostTimes {
 public:
  // True when `value` can be held (either sign); otherwise warns, the first time for the input, and answers false.
  [[nodiscard]] bool Usable(const HostCallbacks& host, int64_t value, TimeCount count);
  // A unit's announced time in ticks. Pictures may come in decode order, so only a time that repeats one of the
  // last few goes back; audio goes back with any time that does not pass the one before. `input` names the input.
  void Note(const HostCallbacks& host, bool video, int64_t ticks, int32_t input);

 private:
  static constexpr size_t kPictureWindow = 16;  // longer than any reordering of pictures
  bool range_warned_ = false;
  bool back_warned_ = false;
  int64_t recent_[kPictureWindow] = {};
  size_t count_ = 0;  // times noted, of which the last kPictureWindow are in recent_
};

}  // namespace qva::mux

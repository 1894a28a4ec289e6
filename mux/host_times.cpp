/*
 * Checks the times and frame lengths a host announces, and warns about times that go back. Usable
 * judges a value's range; Note compares a tick time with those noted before and checks no range
 * itself. Their one-time warning marks live in HostTimes, while HostFrameUsable keeps no state and
 * warns at each refusal.
 */
#include "mux/host_times.h"

#include <algorithm>

#include "mux/ticks.h"

namespace qva::mux {
namespace {

// 27 ticks last as long as 10 units of 100 ns, so the limit is 37,037,037,037,037,030 units.
constexpr int64_t kMaxHostHundredNs = kMaxHostTicks / 27 * 10;

double Seconds(int64_t ticks) { return double(ticks) / double(kTicksPerSecond); }

}  // namespace

bool HostFrameUsable(const HostCallbacks& host, const char* what, uint64_t scale, uint64_t rate) {
  __extension__ using Wide = unsigned __int128;  // scale and rate may each take 64 bits
  // Cross-multiplying in 128 bits neither rounds nor overflows: 1001 / 30000 s compares
  // 10,010,000,000 with 4,294,967,295 * 30000.
  if (Wide{scale} * Wide{kHundredNsPerSecond} <= Wide{kMaxHostFrame100ns} * Wide{rate}) return true;
  host.Warning(
      "The host's %s (%.7g s a frame) is out of range and is not used: a frame may not last longer than "
      "%llu 100-ns units (about 429 s).",
      what, double(scale) / double(rate), static_cast<unsigned long long>(kMaxHostFrame100ns));
  return false;
}

bool HostTimes::Usable(const HostCallbacks& host, int64_t value, TimeCount count) {
  const int64_t limit = count == TimeCount::kTicks ? kMaxHostTicks : kMaxHostHundredNs;
  if (value >= -limit && value <= limit) return true;
  if (!range_warned_) {
    range_warned_ = true;
    host.Warning(
        "A host time of %lld %s is out of range and is not used: times may not pass %lld 27 MHz ticks "
        "(about 117 years).",
        static_cast<long long>(value), count == TimeCount::kTicks ? "27 MHz ticks" : "100-ns units",
        static_cast<long long>(kMaxHostTicks));
  }
  return false;
}

void HostTimes::Note(const HostCallbacks& host, bool video, int64_t ticks, int32_t input) {
  const size_t held = std::min(count_, kPictureWindow);
  const int64_t before = count_ ? recent_[(count_ - 1) % kPictureWindow] : 0;
  // Tested before the new time is stored, or a picture would match itself. After 0 and 9009, a
  // time of 3003 is fine for video but goes back for audio.
  const bool back = count_ && (video ? std::find(recent_, recent_ + held, ticks) != recent_ + held : ticks <= before);
  recent_[count_ % kPictureWindow] = ticks;
  count_ += 1;
  if (!back || back_warned_) return;
  back_warned_ = true;
  host.Warning(
      "The host's times of input %d go back: a unit at %.3f s follows one at %.3f s. They are written as "
      "given.",
      input, Seconds(ticks), Seconds(before));
}

}  // namespace qva::mux

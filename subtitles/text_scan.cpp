/*
 * Folds a clock time into one number, from hours down to 100-ns units, checking each step for
 * overflow.
 */
#include "subtitles/text_scan.h"

namespace qva {

std::optional<uint64_t> ClockToHundredNs(int64_t hours, int64_t minutes, int64_t seconds, int64_t fraction,
                                         int64_t fraction_per_second) {
  if (hours < 0 || minutes < 0 || seconds < 0 || fraction < 0) return std::nullopt;
  // The divisor must not be zero and should divide 10,000,000 evenly: 1000 gives 10,000, so
  // 0:00:01 and 500 parts become 1500 * 10,000 = 15,000,000.
  const int64_t units_per_fraction = 10'000'000 / fraction_per_second;
  int64_t total = 0;
  if (__builtin_mul_overflow(hours, 60, &total) || __builtin_add_overflow(total, minutes, &total) ||
      __builtin_mul_overflow(total, 60, &total) || __builtin_add_overflow(total, seconds, &total) ||
      __builtin_mul_overflow(total, fraction_per_second, &total) || __builtin_add_overflow(total, fraction, &total) ||
      __builtin_mul_overflow(total, units_per_fraction, &total)) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(total);
}

}  // namespace qva

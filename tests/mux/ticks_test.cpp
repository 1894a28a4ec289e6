#include "mux/ticks.h"

#include <gtest/gtest.h>

namespace qva::mux {
namespace {

TEST(Ticks, WholeMillisecondsConvertExactlyBothWays) {
  // 27 MHz ticks and 100-ns units meet every 27 ticks (10 units): no time of whole milliseconds may come out a
  // unit low, as dividing by 2.7 in floating point does for a quarter of them.
  for (int64_t ms = 0; ms <= 100'000; ++ms) {
    ASSERT_EQ(TicksTo100ns(ms * 27'000), ms * 10'000) << ms;
    ASSERT_EQ(HundredNsToTicks(ms * 10'000), ms * 27'000) << ms;
  }
  EXPECT_EQ(TicksTo100ns(27'000'000), 10'000'000);
  EXPECT_EQ(TicksTo100ns(26), 9);  // cut toward zero
  EXPECT_EQ(TicksTo100ns(int64_t{27} * 3600 * 24 * 1'000'000), int64_t{10} * 3600 * 24 * 1'000'000);
}

}  // namespace
}  // namespace qva::mux

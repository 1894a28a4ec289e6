#include "mux/consumers/event_consumer_base.h"

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"

namespace qva {
namespace {

// A consumer whose every unit can be described.
class AnyUnit : public CEventConsumerAudio {
 public:
  using CEventConsumerAudio::CEventConsumerAudio;
  void Notify(SPL::StreamStateHelper* /*source*/) override {}

 protected:
  bool FillAuInfo(SPL::au_struct& au) override {
    au.picture_type = SPL::kPictureTypeUnknown;
    return false;
  }
};

TEST(EventConsumerBase, UnitsTakeTheLastHostTimeAtOrBeforeThemAndCountOnAfter) {
  TimeQueue times(16);
  ASSERT_TRUE(times.Push({0, 27'000'000, 0, 0, 0}));
  ASSERT_TRUE(times.Push({100, 54'000'000, 55'000'000, 1, 77}));
  AnyUnit consumer(&times);
  test::Collector collector;
  consumer.Subscribe(&collector);
  consumer.SetFrameDuration(1'080'000);
  // Units held back until the init record went out come out in order.
  EXPECT_FALSE(consumer.OnAuBoundary(150));
  consumer.SendInit(SPL::init_struct());
  EXPECT_FALSE(consumer.OnAuBoundary(200));
  EXPECT_FALSE(consumer.OnAuBoundary(300));
  EXPECT_TRUE(consumer.OnAuBoundary(300));  // the unit starting there is known already
  ASSERT_EQ(collector.pending.size(), 3u);
  EXPECT_EQ(collector.pending[0].position, 0);
  EXPECT_EQ(collector.pending[0].size, 150u);
  EXPECT_EQ(collector.pending[0].pts, 27'000'000);
  EXPECT_EQ(collector.pending[0].duration, 1'080'000);  // its own length: the host gave none
  EXPECT_EQ(collector.pending[1].pts, 54'000'000);
  EXPECT_EQ(collector.pending[1].duration, 1'000'000);
  EXPECT_EQ(collector.pending[1].extra_time, 77);
  // Untimed: the previous unit's time plus that unit's length.
  EXPECT_EQ(collector.pending[2].pts, 55'000'000);
  EXPECT_EQ(collector.pending[2].dts, 55'000'000);
  EXPECT_EQ(collector.pending[2].extra_time, -1);
}

TEST(EventConsumerBase, WithoutAFrameDurationUntimedUnitsStayUntimed) {
  TimeQueue times(16);
  AnyUnit consumer(&times);
  test::Collector collector;
  consumer.Subscribe(&collector);
  consumer.SendInit(SPL::init_struct());
  EXPECT_FALSE(consumer.OnAuBoundary(10));
  ASSERT_EQ(collector.pending.size(), 1u);
  EXPECT_EQ(collector.pending[0].pts, -1);
}

}  // namespace
}  // namespace qva

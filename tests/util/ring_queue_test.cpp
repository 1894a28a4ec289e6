/*
 * Runs the same pushes and pops on a RingQueue and a std::deque and compares size and contents
 * after each of 300 rounds. Pushes go to both ends, pops take from the front.
 */
#include "util/ring_queue.h"

#include <deque>

#include <gtest/gtest.h>

namespace qva {
namespace {

// Filled and drained at both ends across many wraps and doublings, the queue holds what std::deque holds.
TEST(RingQueue, HoldsWhatADequeHoldsAcrossWrapsAndGrowth) {
  RingQueue<int> queue;
  std::deque<int> expected;
  int next = 0;
  for (int round = 0; round < 300; ++round) {
    // Early rounds grow the queue and later ones shrink it on average: round 10 pushes 6 and pops
    // 2, round 150 pushes 3 and pops 5.
    const int pushes = round % 7 + (round < 150 ? 3 : 0);
    for (int i = 0; i < pushes; ++i) {
      if ((round + i) % 5 == 0) {
        queue.push_front(next);
        expected.push_front(next);
      } else {
        queue.push_back(next);
        expected.push_back(next);
      }
      ++next;
    }
    const size_t pops = std::min<size_t>(expected.size(), size_t(round % 4 + (round < 150 ? 0 : 3)));
    queue.pop_front(pops);
    expected.erase(expected.begin(), expected.begin() + long(pops));
    ASSERT_EQ(queue.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(queue[i], expected[i]) << "round " << round;
    if (!expected.empty()) {
      EXPECT_EQ(queue.back(), expected.back());
    }
  }
  queue.clear();
  EXPECT_TRUE(queue.empty());
  // Popping nothing from an emptied queue must be allowed.
  queue.pop_front(0);
  queue.push_back(7);
  EXPECT_EQ(queue.front(), 7);
}

}  // namespace
}  // namespace qva

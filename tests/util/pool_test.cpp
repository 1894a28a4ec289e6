/*
 * Checks where the pool places blocks in a 4096-byte arena and how its entry, tombstone and hole
 * counters follow allocations and frees. Each test starts from a pool freshly set up on its own
 * arena, and block positions are compared as offsets from the arena's start.
 */
#include "util/pool.h"

#include <vector>

#include <gtest/gtest.h>

#include "util/memory.h"

namespace {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(utilPoolInit(&pool_, arena_.data(), uint32_t(arena_.size()), 8, 8), 0); }
  uint32_t Offset(void* block) { return uint32_t(static_cast<uint8_t*>(block) - arena_.data()); }

  std::vector<uint8_t> arena_ = std::vector<uint8_t>(4096);
  qva::UtilPool pool_;
};

TEST_F(PoolTest, BlocksArePlacedFromTheTopDownInAlignedSizes) {
  void* first = utilPoolAlloc(&pool_, 5);
  ASSERT_NE(first, nullptr);
  // The 5 bytes are rounded up to 8 and another 8 bytes stay above the block, so it starts at
  // 4080.
  EXPECT_EQ(Offset(first), 4096u - 8 - 8);
  EXPECT_EQ(utilPoolEntry(&pool_, 0).size, 8u);
  void* second = utilPoolAlloc(&pool_, 16);
  // The second block ends 8 bytes below the first: 4080 - 8 - 16 = 4056.
  EXPECT_EQ(Offset(second), 4096u - 16 - 16 - 8);
}

TEST_F(PoolTest, FreeingLowestFirstLeavesNoTombstones) {
  std::vector<void*> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(utilPoolAlloc(&pool_, 24));
  // Later blocks lie lower, so walking the vector backwards frees the lowest block first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) utilPoolFree(&pool_, *it);
  EXPECT_EQ(pool_.entry_count, 0u);
  EXPECT_EQ(pool_.tombstone_count, 0u);
  EXPECT_EQ(pool_.hole_bytes, 0u);
}

// A tombstone between live entries must not hide them from the searches or the hole count.
TEST_F(PoolTest, HolesLeftByFreesAreReusedAcrossTombstones) {
  void* a = utilPoolAlloc(&pool_, 32);
  void* b = utilPoolAlloc(&pool_, 32);
  void* c = utilPoolAlloc(&pool_, 32);
  utilPoolFree(&pool_, a);
  EXPECT_EQ(utilPoolEntry(&pool_, 0).offset, 0u);  // a tombstone at the front
  // The hole is the 32-byte block plus its 8 extra bytes.
  EXPECT_EQ(pool_.hole_bytes, 40u);
  utilPoolFree(&pool_, b);
  EXPECT_EQ(pool_.hole_bytes, 80u);
  void* again = utilPoolAlloc(&pool_, 32);
  EXPECT_EQ(again, a);  // the top-most gap is taken first
  EXPECT_EQ(pool_.hole_bytes, 40u);
  utilPoolFree(&pool_, c);  // frees the lowest live block
  utilPoolFree(&pool_, again);
  EXPECT_EQ(pool_.entry_count, 0u);
  EXPECT_EQ(pool_.hole_bytes, 0u);
}

TEST_F(PoolTest, MemoryThroughAPoolIsZeroedAndFull) {
  auto* bytes = static_cast<uint8_t*>(utilMemAlloc(100, &pool_));
  ASSERT_NE(bytes, nullptr);
  // The mark would show through if reused memory were not cleared.
  bytes[0] = 1;
  utilMemFree(bytes, &pool_);
  auto* again = static_cast<uint8_t*>(utilMemAlloc(100, &pool_));
  EXPECT_EQ(again[0], 0);
  EXPECT_EQ(utilMemAlloc(8192, &pool_), nullptr);
  utilPoolFree(&pool_, arena_.data() + 1000);  // unknown pointers are ignored
  EXPECT_EQ(pool_.entry_count, 1u);
}

}  // namespace

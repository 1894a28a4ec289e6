#include "util/uuid.h"

#include <set>
#include <tuple>

#include <gtest/gtest.h>

namespace {

TEST(Uuid, WordsHoldTheCanonicalHalvesLittleEndian) {
  // Data1 0x33221100, Data2 0x5544, Data3 0x7766, Data4 88 99 AA BB CC DD EE FF in canonical order.
  const uint8_t bytes[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  uint32_t words[4];
  qva::UuidWordsFromBytes(bytes, words);
  EXPECT_EQ(words[0], 0x55447766u);
  EXPECT_EQ(words[1], 0x33221100u);
  EXPECT_EQ(words[2], 0xCCDDEEFFu);
  EXPECT_EQ(words[3], 0x8899AABBu);
}

TEST(Uuid, FreshIdentifiersAreVersion4AndDistinct) {
  std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> seen;
  for (int i = 0; i < 100; ++i) {
    uint32_t words[4];
    ASSERT_EQ(utilUuidCreate(words), 0);
    EXPECT_EQ((words[0] >> 12) & 0xF, 4u);  // the version nibble leads Data3
    EXPECT_EQ(words[3] >> 30, 2u);          // the variant bits lead Data4
    seen.emplace(words[0], words[1], words[2], words[3]);
  }
  EXPECT_EQ(seen.size(), 100u);
  uint8_t bytes[16];
  ASSERT_EQ(utilUuidCreate(bytes), 0);
  EXPECT_EQ(bytes[1] >> 4, 4);  // the version nibble leads Data3, the high half of word 0
}

}  // namespace

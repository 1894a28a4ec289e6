/*
 * Checks that the bit readers take an absolute bit offset, cross byte boundaries, and return in
 * used the length of the code itself, not the position after it.
 */
#include "container/bit_read.h"

#include <gtest/gtest.h>

namespace {

// ISO/IEC 14496-10 9.1: codeNum 6 is 00111; se(v) maps codeNum 4 to -2 and 3 to +2.
TEST(BitRead, ExpGolombCodesAtAnyBitOffset) {
  const uint8_t bytes[] = {0b00111'001, 0b01'00100'0, 0xFF};
  uint32_t used = 0;
  EXPECT_EQ(BitReadUe(bytes, 0, &used), 6u);
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(BitReadSe(bytes, 5, &used), -2);
  EXPECT_EQ(used, 5u);
  EXPECT_EQ(BitReadSe(bytes, 10, &used), 2);
  EXPECT_EQ(BitReadU64(bytes, 12, 12), 0b1000'1111'1111u);
  EXPECT_EQ(BitReadU64(bytes, 3, 0), 0u);
}

}  // namespace

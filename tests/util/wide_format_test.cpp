/*
 * Checks the printf-like formatter for char16_t text, both as a returned string and written into a
 * caller's buffer.
 */
#include "util/wide_format.h"

#include <gtest/gtest.h>

namespace {

TEST(WideFormat, ConversionsOfTheLogAndMessageTexts) {
  EXPECT_EQ(qva::WideFormat(u"Could not add stream %d to title, error %d.", 2, -5),
            u"Could not add stream 2 to title, error -5.");
  EXPECT_EQ(qva::WideFormat(u"%02d:%04d|%lld|%s|%hs", 7, -3, -1234567890123ll, u"wide", "narrow"),
            u"07:-003|-1234567890123|wide|narrow");
  EXPECT_EQ(qva::WideFormat(u"%x %X %u %5d|%-4d|%c%%", 255u, 0xABCu, 4000000000u, 42, 1, 'Z'),
            u"ff ABC 4000000000    42|1   |Z%");
  // The cast gives the null a text pointer type, for which %s prints (null).
  EXPECT_EQ(qva::WideFormat(u"%.3f %s", 23.976, static_cast<const char16_t*>(nullptr)), u"23.976 (null)");
}

TEST(WideFormat, BufferFormsCutAndReport) {
  char16_t buffer[6];
  EXPECT_EQ(utilWcsFormat(buffer, 6, u"%d", 12345), 0);
  EXPECT_EQ(std::u16string_view(buffer), u"12345");
  // Six units hold five digits and the terminator, so 123456 is cut to 12345 and reported as -1.
  EXPECT_EQ(utilWcsFormat(buffer, 6, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string_view(buffer), u"12345");
  EXPECT_EQ(utilWcsFormat(buffer, 0, u"x"), -2);
  EXPECT_EQ(utilWcsFormat(nullptr, 4, u"x"), -2);
}

}  // namespace

/*
 * Pins down the edge cases of the text helpers: length limits, copying, searching, comparing,
 * trimming, widening and number conversion. The tests are independent of each other. The number
 * parsers return a status and write the value through a pointer, so some cases preset the output
 * to see whether it was written. Copies from the Dup functions are given back with
 * utilStrFreeDefault.
 */
#include "util/text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/memory.h"

namespace {

TEST(Text, LengthIsCappedSoAMissingTerminatorGivesZero) {
  std::u16string longer(kTextLengthCap, u'a');
  EXPECT_EQ(utilWcsLen(longer.c_str()), 0u);  // the terminator is unit 512,000
  longer.pop_back();
  EXPECT_EQ(utilWcsLen(longer.c_str()), kTextLengthCap - 1);
  EXPECT_EQ(utilWcsLen(nullptr), 0u);
  // A text that reaches the cap measures as length 0, so its copy is an empty text rather than
  // null.
  char16_t* copy = utilWcsDupDefault(std::u16string(kTextLengthCap, u'b').c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], 0);
  utilStrFreeDefault(copy);
}

TEST(Text, CopyNAddsATerminatorOnlyWhenThereIsRoom) {
  char16_t out[6];
  std::fill(std::begin(out), std::end(out), u'#');
  utilWcsCopyN(out, u"abc", 3);
  // The count is used up by abc, so the # in out[3] stays.
  EXPECT_EQ(std::u16string_view(out, 4), u"abc#");
  utilWcsCopyN(out, u"abc", 5);
  // With room to spare the rest of the count is zeroed, here out[3] and out[4]; out[5] lies beyond
  // it.
  EXPECT_EQ(std::u16string_view(out, 6), std::u16string_view(u"abc\0\0#", 6));
}

TEST(Text, CatRefusesAnEmptySource) {
  char16_t out[8] = u"ab";
  EXPECT_EQ(utilWcsCat(out, u""), -1);
  EXPECT_EQ(utilWcsCat(out, u"cd"), 0);
  EXPECT_EQ(std::u16string_view(out), u"abcd");
}

TEST(Text, FindLastLocatesTheDotOfAnEnding) {
  EXPECT_EQ(utilWcsFindLast(u".", u"a.b.c"), 3);
  EXPECT_EQ(utilWcsFindLast(u".", u"abc"), -1);
  EXPECT_EQ(utilWcsFindLast(u".", u""), -1);
  EXPECT_EQ(utilWcsFind(u"b", u"abcb", 2), 3);
  // An empty needle matches at the start index.
  EXPECT_EQ(utilWcsFind(u"", u"abc", 1), 1);
  EXPECT_EQ(utilWcsFind(u"a", u"abc", 3), -1);
}

TEST(Text, ComparisonsOrderUnitsUnsigned) {
  // As a signed 16-bit value 0xFF00 would be -256 and sort before a.
  EXPECT_EQ(utilWcsCmp(u"a", u"\xFF00"), -1);
  EXPECT_EQ(utilWcsCmp(u"ab", u"ab"), 0);
  EXPECT_EQ(utilWcsCmp(u"abc", u"ab"), 1);
  EXPECT_EQ(utilWcsICmp(u"MKV", u"mkv"), 0);
  EXPECT_NE(utilWcsICmp(u"\xC9", u"\xE9"), 0);  // only A-Z fold
  EXPECT_EQ(utilWcsNCmp(u"abX", u"abY", 2), 0);
}

TEST(Text, TrimRightRemovesOnlyTrailingBlanks) {
  char16_t text[] = u" a b  ";
  utilWcsTrimRight(text);
  EXPECT_EQ(std::u16string_view(text), u" a b");
  char16_t blank[] = u"   ";
  utilWcsTrimRight(blank);
  EXPECT_EQ(blank[0], 0);
}

TEST(Text, WideningKeepsTheSignOfEachByte) {
  char16_t* wide = utilWcsDupFromStrDefault("\xE9");
  ASSERT_NE(wide, nullptr);
  // Byte 0xE9 is -23 as a signed char, which widens to 0xFFE9.
  EXPECT_EQ(wide[0], 0xFFE9);
  EXPECT_EQ(wide[1], 0);
  utilStrFreeDefault(wide);
  EXPECT_EQ(utilWcsDupFromStrDefault(""), nullptr);
  char* narrow = utilStrDupFromWcsDefault(u"A\x0142");
  // Narrowing keeps the low byte: 0x0142 becomes 0x42.
  EXPECT_STREQ(narrow, "A\x42");
  utilStrFreeDefault(narrow);
}

TEST(Text, DecimalConversionsFollowTheCLibraryRules) {
  struct Case {
    const char* text;
    int64_t value;
  };
  for (const Case& c : std::vector<Case>{{"  42xyz", 42},
                                         {"-17", -17},
                                         {"+8", 8},
                                         {"abc", 0},
                                         {"9223372036854775808", INT64_MAX},
                                         {"-9223372036854775808", INT64_MIN}}) {
    // The preset 1 shows that text without digits still writes 0.
    int64_t value = 1;
    EXPECT_EQ(utilStrToI64(c.text, &value), 0);
    EXPECT_EQ(value, c.value) << c.text;
  }
  uint32_t value32 = 0;
  EXPECT_EQ(utilWcsToI32(u"-5", &value32), 0);
  EXPECT_EQ(int32_t(value32), -5);
  double number = 0;
  EXPECT_EQ(utilWcsToDouble(u" 23.976", &number), 0);
  EXPECT_DOUBLE_EQ(number, 23.976);
  EXPECT_EQ(utilStrToI64(nullptr, nullptr), -2);
}

TEST(Text, HexScansFromTheEndAndStopsAtX) {
  struct Case {
    const char* text;
    int32_t result;
    uint64_t value;
  };
  for (const Case& c : std::vector<Case>{{"0x1F", 0, 0x1F},
                                         {"1F", 0, 0x1F},
                                         {"12x34", 0, 0x34},
                                         {"", 0, 0},
                                         {"ffffffffffffffff", 0, ~0ull},
                                         {"1g", -1, 7}}) {
    uint64_t value = 7;
    // For 12x34 the scan reads 4, then 3, and stops at x, giving 0x34; for 1g it fails on the g
    // and leaves the preset 7.
    EXPECT_EQ(utilStrHexToU64(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(Text, IntegersPrintWithTheirSign) {
  char out[24];
  EXPECT_EQ(utilI64ToStr(0, out, 0), 1);
  EXPECT_STREQ(out, "0");
  EXPECT_EQ(utilI64ToStr(-45, out, 0), 3);
  EXPECT_STREQ(out, "-45");
  // INT64_MIN has no positive int64_t counterpart, so plain negation would overflow. The result
  // counts the sign and 19 digits but not the terminator.
  EXPECT_EQ(utilI64ToStr(INT64_MIN, out, 0), 20);
  EXPECT_STREQ(out, "-9223372036854775808");
  EXPECT_EQ(utilIntToStr(INT32_MIN, out), 11);
}

}  // namespace

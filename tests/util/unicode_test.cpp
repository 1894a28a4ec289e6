/*
 * Checks conversion between UTF-8, UTF-16 and code points, first on known values, then on
 * ill-formed input and short buffers, and last on random text. utilUtf16ToUtf8 counts the
 * terminator in its result while utilUtf8ToUtf16 does not, and the size arithmetic here depends on
 * that.
 */
#include "util/unicode.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Unicode, EncodesAsTheStandardsGive) {
  uint8_t bytes[4];
  // 0x20AC splits into the bits 0010, 000010 and 101100, which fill the three bytes E2, 82 and AC.
  ASSERT_EQ(utilUtf8EncodeChar(0x20AC, bytes), 3);
  EXPECT_EQ(bytes[0], 0xE2);
  EXPECT_EQ(bytes[1], 0x82);
  EXPECT_EQ(bytes[2], 0xAC);
  EXPECT_EQ(utilUtf8EncodeChar(0x110000, bytes), -1);
  char16_t units[2];
  // 0x1F600 - 0x10000 = 0xF600: its upper ten bits, 0x3D, go into 0xD83D and its lower ten, 0x200,
  // into 0xDE00.
  ASSERT_EQ(utilUtf16EncodeChar(0x1F600, units), 2);
  EXPECT_EQ(units[0], 0xD83D);
  EXPECT_EQ(units[1], 0xDE00);
  EXPECT_EQ(utilUtf16EncodeChar(0x110000, units), -1);
}

// Each ill-formed byte becomes one U+FFFD and the bytes after it are read again, so a Latin-1 é loses nothing.
TEST(Unicode, IllFormedUtf8GivesOneReplacementPerBadByte) {
  struct Case {
    const char* text;
    std::u16string expected;
  };
  for (const Case& c : std::vector<Case>{{"caf\xE9!", u"caf\uFFFD!"},
                                         {"\xE9t\xE9", u"\uFFFDt\uFFFD"},
                                         {"\xC0\x80", u"\uFFFD\uFFFD"},                      // over-long
                                         {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // a surrogate
                                         {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
                                         {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut by the terminator
                                         {"\xF0\x9F\x98\x80", u"\U0001F600"}}) {
    char16_t out[32];
    int32_t units = utilUtf8ToUtf16(c.text, out);
    EXPECT_EQ(std::u16string_view(out, size_t(units)), c.expected) << c.text;
    EXPECT_EQ(out[units], 0);
  }
}

TEST(Unicode, LoneSurrogates) {
  int32_t points[8];
  // A low surrogate that no high one precedes fails the whole conversion, whereas the lone high
  // surrogate further down becomes U+FFFD and the text goes on.
  EXPECT_EQ(utilUtf16ToCodePoints(u"a\xDC00", points, 8), -1);
  uint32_t code_point = 0;
  EXPECT_EQ(utilUtf16DecodeChar(u"\xDC00", 0, &code_point), -1);
  // The literal is split because a hex escape would take the b as another digit.
  ASSERT_EQ(utilUtf16ToCodePoints(u"\xD800"
                                  u"b",
                                  points, 8),
            2);  // a high surrogate without its pair
  EXPECT_EQ(points[0], 0xFFFD);
  EXPECT_EQ(points[1], 'b');
  char out[8];
  EXPECT_EQ(utilUtf16ToUtf8(u"x\xDC00", out, sizeof out), -1);
}

TEST(Unicode, OutputCountsAreHonoured) {
  char out[4];
  EXPECT_EQ(utilUtf16ToUtf8(u"abc", out, 4), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(utilUtf16ToUtf8(u"ab\x20AC", out, 4), -1);  // 5 bytes with terminator
  // Text that does not fit leaves an empty string, not a cut one.
  EXPECT_STREQ(out, "");
  int32_t points[2] = {7, 7};
  EXPECT_EQ(utilUtf8ToCodePoints("abc", points, 1), 1);
  // Here a full output is no error: one point is written and the second slot stays untouched.
  EXPECT_EQ(points[1], 7);
}

// Random well-formed text survives both directions unchanged.
TEST(Unicode, RandomTextRoundTrips) {
  std::mt19937 random(5);
  // Zero is left out because it would end the text early.
  std::uniform_int_distribution<uint32_t> any(1, 0x10FFFF);
  for (int round = 0; round < 200; ++round) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) {
      uint32_t cp = any(random);
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      char16_t units[2];
      text.append(units, size_t(utilUtf16EncodeChar(cp, units)));
    }
    // A single unit needs at most 3 bytes and a surrogate pair 4, so three per unit plus the
    // terminator is enough.
    std::vector<char> utf8(text.size() * 3 + 1);
    int32_t bytes = utilUtf16ToUtf8(text.c_str(), utf8.data(), utf8.size());
    ASSERT_GT(bytes, 0);
    EXPECT_EQ(size_t(bytes), std::strlen(utf8.data()) + 1);
    std::vector<char16_t> back(size_t(bytes) + 1);
    int32_t units = utilUtf8ToUtf16(utf8.data(), back.data());
    EXPECT_EQ(std::u16string_view(back.data(), size_t(units)), text);
    EXPECT_EQ(qva::ToUtf16(qva::ToUtf8(text)), text);
  }
}

}  // namespace

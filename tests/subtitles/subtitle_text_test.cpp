/*
 * Checks the text helpers beneath the subtitle readers and the renderer: decoding bytes to
 * characters, finding blank lines, cutting at a byte limit, and splitting a file into lines. Valid
 * UTF-8 is decoded as such, and bytes that do not fit are taken as Latin-1 one by one. Splitting
 * depends on the encoding detected from the same bytes, and its lines come out as UTF-8 for UTF-16
 * input. The last test follows the Latin-1 rule through to drawn pixels.
 */
#include "subtitles/subtitle_text.h"

#include <gtest/gtest.h>

#include "subtitles/subtitle_renderer.h"
#include "subtitles/text_lines.h"

namespace qva::test {
namespace {

TEST(SubtitleText, InvalidBytesStandForTheirLatin1Characters) {
  EXPECT_EQ(DecodeSubtitleText("caf\xC3\xA9"), U"caf\u00E9");
  EXPECT_EQ(DecodeSubtitleText("caf\xE9"), U"caf\u00E9");
  // A lead byte does not swallow the letters after it, nor a missing continuation the end of the text.
  EXPECT_EQ(DecodeSubtitleText("\xC3"
                               "abc"),
            U"\u00C3abc");
  EXPECT_EQ(DecodeSubtitleText("x\xE2\x82"), U"x\u00E2\u0082");
  EXPECT_EQ(DecodeSubtitleText("\xED\xA0\x80"), U"\u00ED\u00A0\u0080");  // an encoded surrogate
  EXPECT_EQ(DecodeSubtitleText("\xC0\xAF"), U"\u00C0\u00AF");            // an over-long form
  EXPECT_EQ(DecodeSubtitleText("\xF0\x9F\x98\x80!"), U"\U0001F600!");
  EXPECT_EQ(DecodeSubtitleText("abcdef", 4), U"abcd");
}

TEST(SubtitleText, BlankLinesAndCuts) {
  // Besides spaces and tabs, the no-break space U+00A0, the ideographic space U+3000 and control
  // characters count as blank.
  for (const char* blank : {"", " ", "\t \r", "\xC2\xA0", "\xE3\x80\x80", "\x01\x7F"}) EXPECT_TRUE(IsBlankText(blank));
  for (const char* text : {"a", " .", "\xC3\xA9"}) EXPECT_FALSE(IsBlankText(text));
  // The limit of 3 falls inside the two-byte character, so the cut moves back to 2.
  EXPECT_EQ(CutAtCharacter("ab\xC3\xA9", 3), "ab");
  EXPECT_EQ(CutAtCharacter("ab\xC3\xA9", 4), "ab\xC3\xA9");
  EXPECT_EQ(CutAtCharacter("a\xE2\x80\x94z", 3), "a");
  EXPECT_EQ(CutAtCharacter("ab\xE9\xE9", 3), "ab\xE9");  // 8-bit text is cut anywhere
}

TEST(SubtitleText, LineEnds) {
  using Lines = std::vector<std::string>;
  // A NUL drops the rest of its line but not the next one, hence A and C without B; the length 5
  // keeps the NUL in the string. In "A\r\r\nB" the first CR ends A and the CR LF ends an empty
  // line.
  const struct {
    std::string content;
    Lines lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r", {"A"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {std::string("A\0B\nC", 5), {"A", "C"}},
      {"\xEF\xBB\xBFX\n", {"X"}},
      {"", {}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(SplitTextLines(AsBytes(test.content), DetectTextEncoding(AsBytes(test.content))), test.lines)
        << test.content;
  }
  // A long line stays in one piece.
  EXPECT_EQ(SplitTextLines(AsBytes(std::string(2500, 'x') + "\r\n"), TextFileEncoding::kEightBit),
            Lines{std::string(2500, 'x')});
  // UTF-16: a unit is a line end only as the unit 0x000D or 0x000A; U+0D0A and U+0A0D are characters.
  const std::string le("\xFF\xFE\x0A\x0D\x0D\x0A\x0D\x00\x0A\x00\x3D\xD8", 12);
  // After the mark the units are 0D0A, 0A0D, CR, LF and D83D. The first two are characters of line
  // one; the last is half a surrogate pair and becomes U+FFFD.
  EXPECT_EQ(SplitTextLines(AsBytes(le), DetectTextEncoding(AsBytes(le))),
            (Lines{"\xE0\xB4\x8A\xE0\xA8\x8D", "\xEF\xBF\xBD"}));
  // Here the pair D83D DE00 is complete and gives U+1F600.
  const std::string be("\xFE\xFF\x0D\x0A\x00\x0A\xD8\x3D\xDE\x00", 10);
  EXPECT_EQ(SplitTextLines(AsBytes(be), DetectTextEncoding(AsBytes(be))), (Lines{"\xE0\xB4\x8A", "\xF0\x9F\x98\x80"}));
}

TEST(SubtitleText, EightBitTextDrawsItsLatin1Letters) {
  SubtitleRenderer renderer;
  ASSERT_EQ(renderer.SetFont(u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
  IndexedBitmap latin1, utf8;
  ASSERT_EQ(renderer.Render(640, 480, "Gr\xFC\xDF", &latin1), 0);
  ASSERT_EQ(renderer.Render(640, 480, "Gr\xC3\xBC\xC3\x9F", &utf8), 0);
  // Two empty bitmaps would be equal too.
  EXPECT_GT(latin1.width, 0);
  EXPECT_EQ(latin1.pixels, utf8.pixels);
}

}  // namespace
}  // namespace qva::test

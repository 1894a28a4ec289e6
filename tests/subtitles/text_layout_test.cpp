/*
 * Checks the layout engine that draws marked-up text on a canvas with 4 bytes per pixel. A layout
 * is created from a font file or from memory, and each Render call fills a canvas and reports the
 * box around what was drawn. Most tests compare two renderings, one with the markup in question
 * and one written more simply, so equal pixels mean equal meaning. The positions they use follow
 * from the 640 x 480 picture size, which gives a canvas of 960 x 720 with margins of 160 and 120.
 */
#include "subtitles/text_layout.h"

#include <set>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace qva::test {
namespace {

constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::unique_ptr<TextLayout> MakeLayout(TextLayoutSettings settings = {}) {
  auto layout = TextLayout::Create(kFont, settings);
  EXPECT_TRUE(layout);
  return layout;
}

// Expects 1, the result for text that is not empty. Empty text gives 0 and a zero-sized picture
// needs another size, so those tests call Render themselves.
TextLayoutCanvas Draw(TextLayout& layout, std::string_view text, BlendMode mode = BlendMode::kBgra) {
  TextLayoutCanvas canvas;
  EXPECT_EQ(layout.Render(mode, text, 640, 480, &canvas), 1) << text;
  return canvas;
}

// The largest value of one byte of every canvas pixel.
int MaxByte(const TextLayoutCanvas& canvas, int byte) {
  // byte runs from 0 to 3: in kRgba order 0 is red and 1 is green, and byte 3 stays 0 where
  // nothing is drawn.
  int most = 0;
  for (size_t i = byte; i < canvas.pixels.size(); i += 4) most = std::max<int>(most, canvas.pixels[i]);
  return most;
}

TEST(TextLayout, CanvasMarginsAndBaselines) {
  auto layout = MakeLayout();
  // The glyph's own measurements give the expected box without going through the line layout.
  const std::optional<TextLayoutGlyph> x = layout->RenderGlyph(U'x');
  ASSERT_TRUE(x);
  const TextLayoutCanvas one = Draw(*layout, "x");
  EXPECT_EQ(one.width, 960);
  EXPECT_EQ(one.height, 720);
  EXPECT_EQ(one.pixels.size(), 960u * 720 * 4);
  // Pen at x 160, first baseline at 32 + 120 = 152.
  EXPECT_EQ(one.box_x, 160 + x->left_bearing);
  // top_bearing counts upwards from the baseline while rows count downwards, hence the minus.
  EXPECT_EQ(one.box_y, 152 - x->top_bearing);
  EXPECT_EQ(one.box_width, x->width);
  EXPECT_EQ(one.box_height, x->height);

  // The second line's baseline is one line step (32 + 6) lower.
  const TextLayoutCanvas two = Draw(*layout, "x\nx");
  EXPECT_EQ(two.box_y, one.box_y);
  EXPECT_EQ(two.box_height, one.box_height + 38);
  for (int row = 0; row < one.box_height; ++row) {
    for (int column = 0; column < one.box_width; ++column) {
      // Byte offset of a pixel in the first line; the same pixel of the second line lies 38 whole
      // rows further on.
      const size_t from = ((size_t(one.box_y + row) * 960) + one.box_x + column) * 4;
      const size_t to = from + size_t(38) * 960 * 4;
      ASSERT_EQ(two.pixels[to + 3], one.pixels[from + 3]) << row << "," << column;
    }
  }
}

TEST(TextLayout, WrapsAtTheCharacterThatWouldReachTheRightLimit) {
  auto layout = MakeLayout();
  // With an advance of 32, for example, 19 glyphs end at 768 and the 20th would end at exactly
  // 800, so fit is 19 and the 20th wraps: reaching the limit is already too far.
  const int advance = layout->RenderGlyph(U'm')->advance;
  // Glyph k starts at 160 + k x advance and stays on the line while it ends before 800.
  int fit = 0;
  while (160 + (fit + 1) * advance < 800) ++fit;
  const TextLayoutCanvas line = Draw(*layout, std::string(fit, 'm'));
  const TextLayoutCanvas wrapped = Draw(*layout, std::string(fit + 1, 'm'));
  // 38 is the line step, so a box below it holds one line and a box above it holds two.
  EXPECT_LT(line.box_height, 38);
  EXPECT_GT(wrapped.box_height, 38);
  EXPECT_LT(line.box_x + line.box_width, 800);
}

TEST(TextLayout, MarkupOnlyDrawsNothing) {
  auto layout = MakeLayout();
  // Text made only of tags still counts as rendered and gives a full canvas with an empty box,
  // unlike the empty string below.
  const TextLayoutCanvas canvas = Draw(*layout, "<i></i>");
  EXPECT_EQ(canvas.box_width, 0);
  EXPECT_EQ(canvas.box_height, 0);
  EXPECT_EQ(MaxByte(canvas, 3), 0);
  TextLayoutCanvas none;
  EXPECT_EQ(layout->Render(BlendMode::kBgra, "", 640, 480, &none), 0);
}

// The bar is found as the rows in which the plain and the underlined canvas differ. In kRgba order
// there are none, since no underline is drawn there.
TEST(TextLayout, UnderlineIsABarOfThreeRowsInBlueGreenRedOrderOnly) {
  auto layout = MakeLayout();
  for (const BlendMode mode : {BlendMode::kBgra, BlendMode::kRgba}) {
    const TextLayoutCanvas plain = Draw(*layout, "x", mode);
    const TextLayoutCanvas underlined = Draw(*layout, "<u>x</u>", mode);
    std::set<int> rows;
    for (size_t i = 0; i < plain.pixels.size(); ++i) {
      // Four bytes per pixel and 960 pixels per row turn the byte index into a row number.
      if (plain.pixels[i] != underlined.pixels[i]) rows.insert(static_cast<int>(i / 4 / 960));
    }
    if (mode == BlendMode::kBgra) {
      ASSERT_EQ(rows.size(), 3u);
      // Three different rows with the first and last 2 apart must be adjacent.
      EXPECT_EQ(*rows.rbegin() - *rows.begin(), 2);
      EXPECT_GT(*rows.begin(), 152);  // below the baseline
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
}

TEST(TextLayout, FontColourNeedsTheNumberSignAndSixDigits) {
  auto layout = MakeLayout();
  const TextLayoutCanvas white = Draw(*layout, "x", BlendMode::kRgba);
  EXPECT_EQ(MaxByte(white, 0), 255);  // red
  const TextLayoutCanvas green = Draw(*layout, "<font color=\"#00FF00\">x</font>", BlendMode::kRgba);
  EXPECT_EQ(MaxByte(green, 0), 0);
  EXPECT_EQ(MaxByte(green, 1), 255);
  // Each of these tags is removed from the text without effect, so a plain white x remains.
  for (const char* text : {"<font color=\"00FF00\">x</font>", "<font color=\"#0F0\">x</font>", "</i>x", "<b>x</b>",
                           "<font face=\"Other\">x</font>", "<unknown>x</unknown>"}) {
    EXPECT_EQ(Draw(*layout, text, BlendMode::kRgba).pixels, white.pixels) << text;
  }
  EXPECT_EQ(ParseHexColour("#a0B1c2"), (Rgb{0xA0, 0xB1, 0xC2}));
  EXPECT_FALSE(ParseHexColour("#a0B1cg"));

  TextLayoutSettings fixed;
  // The tag is still taken out of the text, but its colour is no longer applied.
  fixed.colour_tags = false;
  auto white_only = MakeLayout(fixed);
  EXPECT_EQ(Draw(*white_only, "<font color=\"#00FF00\">x</font>", BlendMode::kRgba).pixels, white.pixels);
}

TEST(TextLayout, NestedStylesAndClosingTagsKeepTheirOwnLevel) {
  auto layout = MakeLayout();
  // The font tag without a colour pushes a style too, so its closing tag does not pop the underline.
  const TextLayoutCanvas underlined = Draw(*layout, "<u>xx</u>");
  // If the closing font tag popped the underline, only the first x would have the bar.
  EXPECT_EQ(Draw(*layout, "<u>x<font face=\"A\">x</font></u>").pixels, underlined.pixels);
  // A bigger size draws a taller glyph, and its closing tag restores the size.
  const TextLayoutCanvas big = Draw(*layout, "<font size=\"+4\">x</font>");
  EXPECT_GT(big.box_height, Draw(*layout, "x").box_height);
  EXPECT_EQ(Draw(*layout, "<font size=\"+4\"></font>x").pixels, Draw(*layout, "x").pixels);
  // Faces are shared between the styles of a wish: leaving a nested size restores the outer one on every face.
  EXPECT_EQ(Draw(*layout, "<i><font size=\"+4\"><b>x</b></font>x</i>x").pixels,
            Draw(*layout, "<font size=\"+4\">x</font>xx").pixels);
}

TEST(TextLayout, AnUnclosedAngleBracketIsDrawn) {
  auto layout = MakeLayout();
  // The "<" that opens no tag adds its own width to the line.
  EXPECT_GT(Draw(*layout, "I <3 you").box_width, Draw(*layout, "I 3 you").box_width);
  // Without its ">" the whole tag is drawn as text.
  EXPECT_GT(Draw(*layout, "a <font color=\"#FF0000").box_width, Draw(*layout, "a").box_width);
}

TEST(TextLayout, HostileTextStaysInsideTheCanvas) {
  auto layout = MakeLayout();
  std::string nested;
  // 12'000 tags are opened and none is closed.
  for (int i = 0; i < 3000; ++i) nested += "<i><b><u><s>";
  // The inputs cover deep nesting, sizes far out of range or too long for a 64-bit number, broken
  // UTF-8 and text beyond the canvas: 3000 line steps of 38 put "below" more than 114'000 rows
  // down on a canvas of 720.
  const std::string cases[] = {
      nested + "deep",
      "<font size=\"+100000\">huge</font>",
      "<font size=\"-100000\">tiny</font>",
      "<font size=\"99999999999999999999999\" color=\"#FFFFFF\">x",
      "<<<<>>>><</>/></ >",
      std::string("\xFF\xFE\xC3\x28\xE2\x82\xF0\x9F\x98", 9) + "\xED\xA0\x80 bad bytes",
      std::string(5000, 'W'),
      std::string(3000, '\n') + "below",
      "\xCC\x81\xCC\x81\xCC\x81 combining marks at the start",
  };
  for (const std::string& text : cases) {
    const TextLayoutCanvas canvas = Draw(*layout, text);
    // Whatever falls outside must be clipped, so the box has to lie within the canvas on all four
    // sides.
    EXPECT_GE(canvas.box_x, 0);
    EXPECT_GE(canvas.box_y, 0);
    EXPECT_LE(canvas.box_x + canvas.box_width, canvas.width);
    EXPECT_LE(canvas.box_y + canvas.box_height, canvas.height);
  }
  // A zero-sized picture draws nothing and reads nothing outside its empty canvas.
  TextLayoutCanvas empty;
  EXPECT_EQ(layout->Render(BlendMode::kBgra, "text", 0, 0, &empty), 1);
  EXPECT_EQ(empty.box_width, 0);
}

// A missing file, a file of junk and junk in memory all end in a null layout, so a failure shows
// at creation and not at the first Render.
TEST(TextLayout, AFontThatCannotBeOpenedGivesNoLayout) {
  TempDir dir;
  EXPECT_FALSE(TextLayout::Create("/nonexistent/font.ttf", {}));
  EXPECT_FALSE(TextLayout::Create(dir.Write("junk.ttf", Bytes(3000, 0x5A)), {}));
  EXPECT_FALSE(TextLayout::CreateFromMemory(Bytes(100, 1), {}));
  // Declared before the layout built from it, so the bytes outlive that layout.
  const Bytes font = ReadFile(kFont);
  auto from_memory = TextLayout::CreateFromMemory(font, {});
  ASSERT_TRUE(from_memory);
  EXPECT_EQ(Draw(*from_memory, "x").pixels, Draw(*MakeLayout(), "x").pixels);
}

}  // namespace
}  // namespace qva::test

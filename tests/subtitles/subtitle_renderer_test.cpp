/*
 * Checks how subtitle text becomes a small bitmap of indexed pixels, and the helpers for time text
 * and pixel classes. A renderer is given a font, then renders markup for a picture size into a
 * bitmap whose pixels are 1 for outline and 2 for fill. The font set last decides the outcome of
 * the Render calls after it.
 */
#include "subtitles/subtitle_renderer.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace qva::test {
namespace {

// SetFont returns 0 even for a missing file, so where this font is not installed it is Render that
// fails.
constexpr char16_t kFont[] = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string TimeText(uint64_t start, uint64_t end) {
  const auto text = FormatSubtitleTimeText(start, end);
  return std::string(text.begin(), text.end());
}

// Times are in units of 100 ns, so 34'560'000 is 3.456 s. Parts of a millisecond are cut off, not
// rounded: 9'999 units give .000. Times past two hour digits stop at 99:59:59.999.
TEST(SubtitleRenderer, TimeText) {
  const uint64_t hour = 36'000'000'000;
  EXPECT_EQ(TimeText(hour + 2 * 600'000'000 + 34'560'000, hour + 2 * 600'000'000 + 50'000'000),
            "[01:02:03.456-01:02:05.000]");
  EXPECT_EQ(TimeText(0, 9'999), "[00:00:00.000-00:00:00.000]");
  EXPECT_EQ(TimeText(99 * hour, 250 * hour), "[99:00:00.000-99:59:59.999]");
}

TEST(SubtitleRenderer, PixelClassesByChannelSum) {
  EXPECT_EQ(ClassifySubtitlePixel(255, 0, 0), 1);      // pure outline blue
  EXPECT_EQ(ClassifySubtitlePixel(255, 255, 255), 2);  // white
  // A sum of 100 counts as outline, and the 300 of the next line as fill.
  EXPECT_EQ(ClassifySubtitlePixel(100, 0, 0), 1);
  EXPECT_EQ(ClassifySubtitlePixel(100, 100, 100), 2);
  EXPECT_EQ(ClassifySubtitlePixel(0, 0, 0), 0);
}

TEST(SubtitleRenderer, DrawsTextOutlinedAndEveryFillWhite) {
  SubtitleRenderer renderer;
  ASSERT_EQ(renderer.SetFont(kFont), 0);
  IndexedBitmap plain, red;
  ASSERT_EQ(renderer.Render(640, 480, "Red", &plain), 0);
  ASSERT_EQ(renderer.Render(640, 480, "<font color=\"#FF0000\">Red</font>", &red), 0);
  ASSERT_GT(plain.width, 20);
  ASSERT_GT(plain.height, 10);
  const auto count = [](const IndexedBitmap& b, uint8_t c) { return std::count(b.pixels.begin(), b.pixels.end(), c); };
  EXPECT_GT(count(plain, 2), 100);
  EXPECT_GT(count(plain, 1), 100);
  // Red kept as red would have a channel sum of 255, which counts as outline like the pure blue
  // above; equal pixels show that the fill was drawn white.
  EXPECT_EQ(red.pixels, plain.pixels);

  IndexedBitmap empty;
  ASSERT_EQ(renderer.Render(640, 480, "", &empty), 0);
  EXPECT_EQ(empty.width * empty.height, 0);
}

TEST(SubtitleRenderer, AMissingFontFailsEveryRender) {
  SubtitleRenderer renderer;
  IndexedBitmap bitmap;
  EXPECT_EQ(renderer.SetFont(u"/nonexistent/font.ttf"), 0);
  EXPECT_EQ(renderer.Render(640, 480, "x", &bitmap), -1);
  EXPECT_EQ(renderer.Render(640, 480, "x", &bitmap), -1);
  // The null bitmap is reported ahead of the missing font.
  EXPECT_EQ(renderer.Render(640, 480, "x", nullptr), 3);
  ASSERT_EQ(renderer.SetFont(kFont), 0);
  EXPECT_EQ(renderer.Render(640, 480, "x", &bitmap), 0);
}

// Without a font of its own the renderer draws with DejaVu Sans, as the system installs it.
TEST(SubtitleRenderer, TheDefaultFontIsDejaVuSans) {
  // unset never gets a font; reset gets a bad path and then null, which brings the default back.
  SubtitleRenderer dejavu, unset, reset;
  ASSERT_EQ(dejavu.SetFont(kFont), 0);
  ASSERT_EQ(reset.SetFont(u"/nonexistent/font.ttf"), 0);
  ASSERT_EQ(reset.SetFont(nullptr), 0);
  IndexedBitmap expected;
  ASSERT_EQ(dejavu.Render(640, 480, "Default \u00e9\u0416", &expected), 0);
  // Keeps the comparisons below from passing on empty bitmaps.
  ASSERT_GT(expected.width, 50);
  for (SubtitleRenderer* renderer : {&unset, &reset}) {
    IndexedBitmap bitmap;
    ASSERT_EQ(renderer->Render(640, 480, "Default \u00e9\u0416", &bitmap), 0);
    EXPECT_EQ(bitmap.width, expected.width);
    EXPECT_EQ(bitmap.height, expected.height);
    EXPECT_EQ(bitmap.pixels, expected.pixels);
  }
}

}  // namespace
}  // namespace qva::test

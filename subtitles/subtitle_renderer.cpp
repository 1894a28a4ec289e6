/*
 * Turns subtitle text into a palette bitmap and formats the time label that goes with one. SetFont
 * only stores the path; the next Render opens the face and keeps the layout for later calls.
 * Render has the layout draw on a BGRA canvas, then copies the drawn box, flipped, into palette
 * indices. Running out of memory comes back as a result code, not as an exception.
 */
#include "subtitles/subtitle_renderer.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "util/unicode.h"

// The build names the system's DejaVu Sans; a build that found none keeps the font that Windows systems carry.
#ifndef QVAMUX_DEFAULT_SUBTITLE_FONT
#define QVAMUX_DEFAULT_SUBTITLE_FONT u"C:/WINDOWS/Fonts/ARIALUNI.TTF"
#endif

namespace qva {
namespace {

constexpr std::u16string_view kDefaultSubtitleFontPath = QVAMUX_DEFAULT_SUBTITLE_FONT;

constexpr TextLayoutSettings kRenderSettings = {
    .pixel_size = SubtitleRenderer::kPixelSize,
    .bold = true,
    .fill = {255, 255, 255},
    .outline = {0, 0, 255},
    // Four colours cannot show a tag's fill: pure red, green or blue would become outline.
    .colour_tags = false,
};

constexpr uint64_t kHundredNsPerMs = 10'000;
// Caps the hours at two digits, so the clock text is exactly the 12 characters that FormatClock
// copies.
constexpr uint64_t kLargestShownMs = ((99 * 60 + 59) * 60 + 59) * 1000 + 999;

void FormatClock(uint64_t time, char* out) {
  const uint64_t ms = std::min(time / kHundredNsPerMs, kLargestShownMs);
  char text[16];
  std::snprintf(text, sizeof(text), "%02u:%02u:%02u.%03u", static_cast<unsigned>(ms / 3'600'000),
                static_cast<unsigned>(ms / 60'000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  std::copy_n(text, 12, out);
}

}  // namespace

// A start of 36,610,000,000 units is 3,661,000 ms and shows as 01:01:01.000.
std::array<char, kBitmapSubtitleTimeTextSize> FormatSubtitleTimeText(uint64_t start, uint64_t end) {
  std::array<char, kBitmapSubtitleTimeTextSize> text{};
  text[0] = '[';
  FormatClock(start, &text[1]);
  text[13] = '-';
  FormatClock(end, &text[14]);
  text[26] = ']';
  return text;
}

// The string is built before anything changes, so running out of memory keeps the old font and its
// layout.
int32_t SubtitleRenderer::SetFont(const char16_t* path) {
  try {
    font_path_ = path ? std::u16string(path) : std::u16string();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  layout_.reset();
  return kOk;
}

int32_t SubtitleRenderer::Render(int width, int height, std::string_view text, IndexedBitmap* bitmap) {
  if (!bitmap) return kBadArgument;
  *bitmap = {};
  try {
    if (!layout_) {
      const std::string font = ToUtf8(font_path_.empty() ? kDefaultSubtitleFontPath : font_path_);
      layout_ = TextLayout::Create(font, kRenderSettings);
      if (!layout_) return kNoLayout;
    }
    TextLayoutCanvas canvas;
    if (layout_->Render(BlendMode::kBgra, text, width, height, &canvas) < 0) return kOutOfMemory;
    IndexedBitmap picture(canvas.box_width, canvas.box_height);
    for (int row = 0; row < picture.height; ++row) {
      // With box_y 10 and height 40, row 0 reads canvas row 49 and row 39 reads canvas row 10.
      const int canvas_row = canvas.box_y + picture.height - 1 - row;  // rows bottom up
      const uint8_t* p = &canvas.pixels[(static_cast<size_t>(canvas_row) * canvas.width + canvas.box_x) * 4];
      for (int column = 0; column < picture.width; ++column, p += 4) {
        // A half-covered edge with bytes 191, 64, 64 sums to 319 and counts as text; the full blue
        // outline sums to 255 and is still outline.
        picture.at(column, row) = ClassifySubtitlePixel(p[0], p[1], p[2]);
      }
    }
    *bitmap = std::move(picture);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace qva

// Turns the text of one subtitle entry into the four-colour bitmap of a bitmap subtitle packet: the text is laid
// out in white with a blue outline on a transparent canvas, the drawn area is cut out and every pixel becomes
// background (0), outline (1) or text (2). The face is loaded once and kept until the font changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "subtitles/bitmap_subtitle_packet.h"
#include "subtitles/text_layout.h"

namespace qva {

// "[HH:MM:SS.mmm-HH:MM:SS.mmm]" of two times in 100-ns units; times of 100 hours or more show as 99:59:59.999.
[[nodiscard]] std::array<char, kBitmapSubtitleTimeTextSize> FormatSubtitleTimeText(uint64_t start, uint64_t end);

// The palette index of a canvas pixel (bytes blue, green, red) by its channel sum.
[[nodiscard]] constexpr uint8_t ClassifySubtitlePixel(uint8_t blue, uint8_t green, uint8_t red) {
  const int sum = blue + green + red;
  return sum == 0 ? 0 : sum <= 255 ? 1 : 2;
}

class SubtitleRenderer {
 public:
  static constexpr int kPixelSize = 32;

  // Results of Render.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNoLayout = -1;  // the font cannot be opened
  static constexpr int32_t kBadArgument = 3;
  static constexpr int32_t kOutOfMemory = 4;

  // A path, or null (or empty) for the default font, which the build sets (DejaVu Sans where the system has it).
  // kOk or kOutOfMemory.
  [[nodiscard]] int32_t SetFont(const char16_t* path);

  // Lays the text out for a picture of width x height. The bitmap's rows are bottom up; it is empty when the text
  // draws nothing.
  [[nodiscard]] int32_t Render(int width, int height, std::string_view text, IndexedBitmap* bitmap);

 private:
  std::u16string font_path_;
  std::unique_ptr<TextLayout> layout_;
};

}  // namespace qva

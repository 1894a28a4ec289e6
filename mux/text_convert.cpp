/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and measures zero-terminated
 * texts of either width. Neither conversion can fail: what does not decode is replaced by U+FFFD
 * and reading goes on. Lengths are explicit in the conversions, so zero characters inside a text
 * pass through.
 */
#include "mux/text_convert.h"

#include <cstdint>
#include <cstring>

namespace qva::mux {

std::u16string Utf8ToUtf16(std::string_view text) {
  static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = uint8_t(text[i]);
    // The count of continuation bytes; 4 marks a byte that cannot start a sequence.
    size_t extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 4;
    uint32_t code = 0xFFFD;
    size_t used = 1;
    if (extra == 0) {
      code = lead;
    } else if (extra < 4 && i + extra < text.size()) {
      uint32_t value = lead & (0x3F >> extra);
      size_t k = 1;
      for (; k <= extra && (uint8_t(text[i + k]) >> 6) == 2; ++k) value = (value << 6) | (uint8_t(text[i + k]) & 0x3F);
      // Rejects a broken sequence, an overlong form, a surrogate and anything past U+10FFFF. E2 82
      // AC passes: 2, then 0x82, then 0x20AC. On rejection `used` stays 1, so a cut-off E2 82
      // yields two U+FFFD and a valid character after it is kept.
      if (k > extra && value >= kMinimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
        code = value;
        used = extra + 1;
      }
    }
    i += used;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    // A high surrogate counts only with a low one right behind it: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600, written as F0 9F 98 80. A lone half becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

size_t Length8(const void* text) { return std::strlen(static_cast<const char*>(text)); }

// Counts 16-bit units, not bytes or characters, without the terminator; a surrogate pair counts as
// two.
size_t Length16(const void* text) {
  const char16_t* p = static_cast<const char16_t*>(text);
  size_t n = 0;
  while (p[n]) ++n;
  return n;
}

}  // namespace qva::mux

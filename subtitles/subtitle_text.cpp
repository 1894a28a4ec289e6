/*
 * Decodes text of uncertain encoding, tests it for blankness and shortens it without splitting a
 * character. SequenceLength validates one UTF-8 sequence at a position, and both
 * DecodeSubtitleText and CutAtCharacter build on its answer of 0 for bytes that form none.
 * IsBlankText judges the decoded characters, so stray 8-bit bytes are tested by their Latin-1
 * values. No state is kept between calls.
 */
#include "subtitles/subtitle_text.h"

#include <cstdint>

namespace qva {
namespace {

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629 section 4), 0 when there is none.
size_t SequenceLength(std::string_view text, size_t at, char32_t* code_point) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // 0x80 to 0xC1 and 0xF5 upwards begin no sequence: they are continuation bytes, leads of
    // overlong forms, or leads of values past U+10FFFF.
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The minimum refuses overlong forms: E0 80 AF decodes to 0x2F, which is below 0x800.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

bool IsBlankCharacter(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // controls, space, C1 controls, no-break space
  switch (c) {
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200B;
  }
}

}  // namespace

std::u32string DecodeSubtitleText(std::string_view text, size_t limit) {
  std::u32string code_points;
  for (size_t at = 0; at < text.size() && code_points.size() < limit;) {
    char32_t c = 0;
    const size_t length = SequenceLength(text, at, &c);
    if (length == 0) {
      // An E9 that ends the text lacks its two continuation bytes and becomes U+00E9.
      code_points += static_cast<char32_t>(static_cast<uint8_t>(text[at]));
      ++at;
    } else {
      code_points += c;
      at += length;
    }
  }
  return code_points;
}

bool IsBlankText(std::string_view text) {
  for (const char32_t c : DecodeSubtitleText(text)) {
    if (!IsBlankCharacter(c)) return false;
  }
  return true;
}

std::string_view CutAtCharacter(std::string_view text, size_t size) {
  if (text.size() <= size) return text;
  // Step back over at most three continuation bytes to the lead byte of the sequence that the cut would split.
  for (size_t back = 0; back < 4 && back < size; ++back) {
    const size_t at = size - 1 - back;
    char32_t c = 0;
    const size_t length = SequenceLength(text, at, &c);
    // SequenceLength also sees the bytes past the cut. With bytes 61 C3 A9 and size 2, the
    // sequence at C3 would end at 3, so only 61 is kept.
    if (length > 0) return text.substr(0, at + length <= size ? size : at);
    // A byte that neither starts nor continues a sequence ends the search, and the cut falls at
    // exactly size bytes.
    if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) break;
  }
  return text.substr(0, size);
}

}  // namespace qva

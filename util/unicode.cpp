/*
 * Converts between UTF-8, UTF-16 and code points, one character at a time. The text conversions
 * decode, store or encode the result, and advance by the decoded length, so a bad sequence costs
 * one byte or unit and the scan resumes at the next. DecodeSequence holds the UTF-8 checks for
 * single characters and whole texts alike. Functions that report a lone low surrogate test for it
 * before calling DecodeUtf16, which would turn it into U+FFFD.
 */
#include "util/unicode.h"

#include "util/text.h"

namespace {

constexpr bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
constexpr bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct Utf8Lead {
  int32_t length;
  uint32_t bits;
  uint32_t minimum;  // the smallest value this length may carry; below it the form is over-long
};

constexpr Utf8Lead ClassifyLead(uint8_t byte) {
  if (byte < 0x80) return {1, byte, 0};
  if ((byte & 0xE0) == 0xC0) return {2, byte & 0x1Fu, 0x80};
  if ((byte & 0xF0) == 0xE0) return {3, byte & 0x0Fu, 0x800};
  if ((byte & 0xF8) == 0xF0) return {4, byte & 0x07u, 0x10000};
  return {0, 0, 0};
}

// Decodes one sequence of `text`; a bad byte gives U+FFFD and length 1. Stops at the view's end.
struct Decoded {
  char32_t code_point;
  size_t length;
};

// The length of the well-formed sequence at `at` (reading at most `available` bytes), or 0.
int32_t DecodeSequence(const uint8_t* at, size_t available, uint32_t* code_point) {
  Utf8Lead lead = ClassifyLead(at[0]);
  if (lead.length == 0 || size_t(lead.length) > available) return 0;
  uint32_t value = lead.bits;
  // Each continuation is checked before the next byte is looked at, so a terminator ends the sequence.
  for (int32_t i = 1; i < lead.length; ++i) {
    if (!IsContinuation(at[i])) return 0;
    // Each continuation adds six bits: E2 82 AC starts from 2, becomes 0x82, then 0x20AC.
    value = value << 6 | (at[i] & 0x3Fu);
  }
  // C0 80 yields 0, below the two-byte minimum of 0x80, and is refused as over-long.
  if (value < lead.minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return lead.length;
}

Decoded DecodeUtf8(std::string_view text, size_t at) {
  uint32_t code_point = 0;
  int32_t length = DecodeSequence(reinterpret_cast<const uint8_t*>(text.data()) + at, text.size() - at, &code_point);
  // Stepping one byte, not the length the lead claims, keeps a good character after a broken lead:
  // E2 41 gives U+FFFD, then A.
  if (length == 0) return {kReplacementCharacter, 1};
  return {code_point, size_t(length)};
}

Decoded DecodeUtf16(std::u16string_view text, size_t at) {
  char16_t unit = text[at];
  if (IsLowSurrogate(unit)) return {kReplacementCharacter, 1};
  if (IsHighSurrogate(unit)) {
    // The bound comes first, as the view may end right after a high surrogate. The pair D83D DE00
    // gives 0x3D and 0x200, joined to 0xF600 and raised by 0x10000 to U+1F600.
    if (at + 1 < text.size() && IsLowSurrogate(text[at + 1]))
      return {char32_t((((unit & 0x3FFu) << 10) | (text[at + 1] & 0x3FFu)) + 0x10000), 2};
    return {kReplacementCharacter, 1};
  }
  return {unit, 1};
}

}  // namespace

int32_t utilUtf8DecodeChar(const uint8_t* bytes, size_t index, uint32_t* code_point) {
  // Four is the longest sequence, not a count of bytes known to be there; the stepwise
  // continuation check stops at a terminator.
  return DecodeSequence(bytes + index, 4, code_point);
}

int32_t utilUtf16DecodeChar(const char16_t* units, size_t index, uint32_t* code_point) {
  char16_t unit = units[index];
  if (IsLowSurrogate(unit)) return -1;
  if (IsHighSurrogate(unit)) {
    // The next unit is read only when this one is not the last before a terminator (0 is no low surrogate).
    if (IsLowSurrogate(units[index + 1])) {
      *code_point = (((unit & 0x3FFu) << 10) | (units[index + 1] & 0x3FFu)) + 0x10000;
      return 2;
    }
    *code_point = kReplacementCharacter;
    return 1;
  }
  *code_point = unit;
  return 1;
}

int32_t utilUtf16EncodeChar(uint32_t code_point, char16_t out[2]) {
  if (code_point > 0x10FFFF) return -1;
  if (code_point >= 0x10000) {
    out[0] = char16_t(0xD800 | ((code_point - 0x10000) >> 10));
    // Subtracting 0x10000 would not change the low ten bits, so they are taken straight from
    // code_point.
    out[1] = char16_t(0xDC00 | (code_point & 0x3FF));
    return 2;
  }
  out[0] = char16_t(code_point);
  return 1;
}

int32_t utilUtf8EncodeChar(uint32_t code_point, uint8_t out[4]) {
  if (code_point < 0x80) {
    out[0] = uint8_t(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = uint8_t(0xC0 | (code_point >> 6));
    out[1] = uint8_t(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    // The lead carries the top bits and each following byte six more, so U+20AC becomes E2 82 AC.
    out[0] = uint8_t(0xE0 | (code_point >> 12));
    out[1] = uint8_t(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (code_point & 0x3F));
    return 3;
  }
  if (code_point > 0x10FFFF) return -1;
  out[0] = uint8_t(0xF0 | (code_point >> 18));
  out[1] = uint8_t(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (code_point & 0x3F));
  return 4;
}

int32_t utilUtf8ToCodePoints(const char* text, int32_t* out, size_t capacity) {
  if (!text || !out) return 0;
  std::string_view view(text);
  size_t count = 0;
  for (size_t at = 0; at < view.size() && count < capacity;) {
    Decoded decoded = DecodeUtf8(view, at);
    out[count++] = int32_t(decoded.code_point);
    at += decoded.length;
  }
  return int32_t(count);
}

int32_t utilUtf8ToUtf16(const char* text, char16_t* out) {
  if (!text || !out) return -1;
  std::string_view view(text);
  size_t written = 0;
  for (size_t at = 0; at < view.size();) {
    Decoded decoded = DecodeUtf8(view, at);
    // A decoded value is at most U+10FFFF, so the encoder cannot answer -1 here and the cast keeps
    // a count of 1 or 2.
    written += size_t(utilUtf16EncodeChar(decoded.code_point, out + written));
    at += decoded.length;
  }
  out[written] = 0;
  return int32_t(written);
}

int32_t utilUtf16ToCodePoints(const char16_t* text, int32_t* out, size_t capacity) {
  if (!text || !out) return 0;
  std::u16string_view view = qva::WideView(text);
  size_t count = 0;
  for (size_t at = 0; at < view.size() && count < capacity;) {
    // A low surrogate met here is alone, because a proper pair is stepped over as two units. One
    // that lies after capacity is reached goes unreported.
    if (IsLowSurrogate(view[at])) return -1;
    Decoded decoded = DecodeUtf16(view, at);
    out[count++] = int32_t(decoded.code_point);
    at += decoded.length;
  }
  return int32_t(count);
}

int32_t utilUtf16ToUtf8(const char16_t* text, char* out, size_t size) {
  if (!text || !out || size == 0) return -1;
  std::u16string_view view = qva::WideView(text);
  size_t written = 0;
  for (size_t at = 0; at < view.size();) {
    if (IsLowSurrogate(view[at])) {
      out[0] = 0;
      return -1;
    }
    Decoded decoded = DecodeUtf16(view, at);
    uint8_t bytes[4];
    auto length = size_t(utilUtf8EncodeChar(decoded.code_point, bytes));
    // The extra one keeps room for the terminator: a lone three-byte character needs a size of 4,
    // and the answer is then 4.
    if (written + length + 1 > size) {
      out[0] = 0;
      return -1;
    }
    for (size_t i = 0; i < length; ++i) out[written++] = char(bytes[i]);
    at += decoded.length;
  }
  out[written] = 0;
  return int32_t(written + 1);
}

namespace qva {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Decoded decoded = DecodeUtf16(text, at);
    uint8_t bytes[4];
    // The encoder fills bytes while the arguments are evaluated, so they are ready when append
    // reads them.
    out.append(reinterpret_cast<const char*>(bytes), size_t(utilUtf8EncodeChar(decoded.code_point, bytes)));
    at += decoded.length;
  }
  return out;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  // No sequence gives more units than it has bytes, so this reservation covers the whole result.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    Decoded decoded = DecodeUtf8(text, at);
    char16_t units[2];
    out.append(units, size_t(utilUtf16EncodeChar(decoded.code_point, units)));
    at += decoded.length;
  }
  return out;
}

}  // namespace qva

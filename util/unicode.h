// UTF-8, UTF-16 and code points. Decoding never reads past a terminator or a given count: an ill-formed UTF-8 byte
// (a bad lead, a missing continuation, an over-long form, a surrogate or a value above U+10FFFF) and a high
// surrogate without its low half each decode to U+FFFD; a lone low surrogate is an error (-1) where counts say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The byte count of the sequence at bytes[index] (1 to 4) with *code_point set; 0 (code point untouched) when the
// lead byte cannot start a sequence or the sequence is ill-formed.
[[nodiscard]] int32_t utilUtf8DecodeChar(const uint8_t* bytes, size_t index, uint32_t* code_point);
// 1 or 2 units; -1 for a lone low surrogate. A high surrogate not followed by a low one gives U+FFFD, count 1.
[[nodiscard]] int32_t utilUtf16DecodeChar(const char16_t* units, size_t index, uint32_t* code_point);
// The units written (1 or 2); -1 above U+10FFFF.
[[nodiscard]] int32_t utilUtf16EncodeChar(uint32_t code_point, char16_t out[2]);
// The bytes written (1 to 4); -1 above U+10FFFF.
[[nodiscard]] int32_t utilUtf8EncodeChar(uint32_t code_point, uint8_t out[4]);

// Decodes a terminated UTF-8 text into at most `capacity` code points; answers the number stored.
[[nodiscard]] int32_t utilUtf8ToCodePoints(const char* text, int32_t* out, size_t capacity);
// Converts a terminated UTF-8 text; out holds one unit per input byte plus one (always enough). Answers the units
// written without the terminator.
[[nodiscard]] int32_t utilUtf8ToUtf16(const char* text, char16_t* out);
// Decodes a terminated UTF-16 text (capped length) into at most `capacity` code points; -1 at a lone low
// surrogate (the code points before it stored), else the count.
[[nodiscard]] int32_t utilUtf16ToCodePoints(const char16_t* text, int32_t* out, size_t capacity);
// Converts a terminated UTF-16 text into `out` of `size` bytes with a terminator; answers the bytes written plus
// one, or -1 for a lone low surrogate or when the text does not fit (out is then an empty string when size > 0).
[[nodiscard]] int32_t utilUtf16ToUtf8(const char16_t* text, char* out, size_t size);

namespace qva {

// Whole-text conversions with U+FFFD for what cannot be decoded (a lone low surrogate included).
[[nodiscard]] std::string ToUtf8(std::u16string_view text);
[[nodiscard]] std::u16string ToUtf16(std::string_view text);

}  // namespace qva

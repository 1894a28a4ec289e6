// Reading the characters of a subtitle text, which is UTF-8 or, from an 8-bit file, bytes of a Latin code page:
// a well-formed UTF-8 sequence is its character, and any other byte stands for its Latin-1 value. Nothing here
// reads past the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qva {

// At most `limit` code points of `text`.
[[nodiscard]] std::u32string DecodeSubtitleText(std::string_view text, size_t limit = std::u32string::npos);

// True when `text` is empty or holds only white space and control characters (no locale involved).
[[nodiscard]] bool IsBlankText(std::string_view text);

// The longest prefix of `text` of at most `size` bytes that does not split a UTF-8 sequence.
[[nodiscard]] std::string_view CutAtCharacter(std::string_view text, size_t size);

}  // namespace qva

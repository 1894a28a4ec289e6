// Conversions between the library's UTF-16 texts and 8-bit texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qva::mux {

// UTF-8 (the system code page) to UTF-16; malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Length of a zero-terminated text.
size_t Length8(const void* text);
size_t Length16(const void* text);

}  // namespace qva::mux

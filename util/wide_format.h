// printf-style formatting into UTF-16, without the locale. Conversions: %d %i %u %x %X %c %s %%, with the flags
// '-' and '0', a width, a precision (%.3f), and the length modifiers h, l, ll and z. %s takes a UTF-16 text
// (null prints "(null)"), %hs a narrow one; %f takes a double.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Characters the formatted text needs, without terminator; 0 for a null format.
[[nodiscard]] size_t utilWcsFormatLen(const char16_t* format, va_list arguments);
// Zero-fills the n units and formats into at most n - 1 of them: -2 for a null buffer or format or n 0; -1 when
// the text did not fit (it is cut); else 0.
int32_t utilWcsFormatV(char16_t* buffer, size_t n, const char16_t* format, va_list arguments);
int32_t utilWcsFormat(char16_t* buffer, size_t n, const char16_t* format, ...);

namespace qva {

[[nodiscard]] std::u16string WideFormat(const char16_t* format, ...);
[[nodiscard]] std::u16string WideFormatV(const char16_t* format, va_list arguments);

}  // namespace qva

// Narrow (byte) and wide (UTF-16) strings of the utility layer: lengths, comparison, copies, byte-wise widening and
// narrowing (no code page), numbers without the locale, and searching. Lengths are capped at kTextLengthCap units:
// a string without a terminator among its first kTextLengthCap units has length 0 for every capped routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/pool_handle.h"

inline constexpr size_t kTextLengthCap = 512000;

// Results: 0 success, -1 failure, -2 a null argument, unless said otherwise.
[[nodiscard]] size_t utilWcsLen(const char16_t* text);
[[nodiscard]] size_t utilStrLen(const char* text);
[[nodiscard]] size_t utilStrLenRaw(const char* text);  // uncapped, not null-safe

// -1, 0 or 1, comparing units as unsigned 16-bit values.
[[nodiscard]] int32_t utilWcsCmp(const char16_t* a, const char16_t* b);
// The difference of the first differing units among the first n (0 when equal up to a terminator).
[[nodiscard]] int32_t utilWcsNCmp(const char16_t* a, const char16_t* b, size_t n);
// As utilWcsNCmp without a bound, folding only A-Z to a-z.
[[nodiscard]] int32_t utilWcsICmp(const char16_t* a, const char16_t* b);

int32_t utilWcsCopy(char16_t* destination, const char16_t* source);
// Copies up to n units, zero-filling the rest of n; no terminator when the source fills all n.
int32_t utilWcsCopyN(char16_t* destination, const char16_t* source, size_t n);
// -1 and no change for an empty source.
int32_t utilWcsCat(char16_t* destination, const char16_t* source);
// Copies at most n bytes, zero-filling the rest of n.
int32_t utilStrCopyN(char* destination, const char* source, size_t n);

[[nodiscard]] char16_t* utilWcsDup(const char16_t* text, PoolHandle pool);
[[nodiscard]] char16_t* utilWcsDupDefault(const char16_t* text);
// Trailing U+0020 become terminators.
int32_t utilWcsTrimRightSpaces(char16_t* text, uintptr_t ignored);
int32_t utilWcsTrimRight(char16_t* text);
char* utilStrReverse(char* text);

// Each byte widened with its sign: 0x80 to 0xFF become 0xFF80 to 0xFFFF.
int32_t utilWcsFromStr(char16_t* destination, const char* source);
// Null gives a new empty string; an empty or over-long one gives null.
[[nodiscard]] char16_t* utilWcsDupFromStr(const char* text, PoolHandle pool);
[[nodiscard]] char16_t* utilWcsDupFromStrDefault(const char* text);
// The low byte of each unit; null for null.
[[nodiscard]] char* utilStrDupFromWcs(const char16_t* text, PoolHandle pool);
[[nodiscard]] char* utilStrDupFromWcsDefault(const char16_t* text);

// Decimal conversions: leading white space, an optional sign, digits up to the first other character (0 without
// digits; values beyond the type are clamped).
int32_t utilStrToI32(const char* text, uint32_t* out);
int32_t utilStrToI64(const char* text, int64_t* out);
int32_t utilStrToDouble(const char* text, double* out);
// Hexadecimal from the last character towards the first; an 'x' or 'X' ends the scan; another non-digit gives -1
// with *out unchanged.
int32_t utilStrHexToU64(const char* text, uint64_t* out);
int32_t utilWcsHexToU64Pool(const char16_t* text, uint64_t* out, PoolHandle pool);
int32_t utilWcsHexToU64(const char16_t* text, uint64_t* out);
int32_t utilWcsToI32Impl(const char16_t* text, uint32_t* out, PoolHandle pool);
int32_t utilWcsToI32(const char16_t* text, uint32_t* out);
int32_t utilWcsToI64(const char16_t* text, int64_t* out);
int32_t utilWcsToDouble(const char16_t* text, double* out);
// Decimal text with a terminator; answers the characters written (minus sign included). out holds 21 bytes.
int32_t utilI64ToStr(int64_t value, char* out, uintptr_t ignored);
int32_t utilIntToStr(int32_t value, char* out);

// -1 when not found, for a null haystack, or a start at or beyond its length.
[[nodiscard]] int32_t utilWcsFind(const char16_t* needle, const char16_t* haystack, size_t start);
[[nodiscard]] int32_t utilWcsFindFirst(const char16_t* needle, const char16_t* haystack);
[[nodiscard]] int32_t utilWcsFindLast(const char16_t* needle, const char16_t* haystack);

namespace qva {

// The capped view of a terminated string.
[[nodiscard]] inline std::u16string_view WideView(const char16_t* text) { return {text, utilWcsLen(text)}; }
[[nodiscard]] inline std::string_view NarrowView(const char* text) { return {text, utilStrLen(text)}; }

// ASCII text widened, for literals built at run time.
[[nodiscard]] std::u16string Widen(std::string_view text);

}  // namespace qva

/*
 * Measures, compares, copies, converts and searches terminated strings, in buffers the caller
 * provides or in new copies allocated from a pool. Many routines take their length from
 * CappedLength, so an over-long text acts as an empty one there; the comparisons and the narrow
 * number parsers run to the terminator instead. Wide number parsing narrows the text to a
 * temporary copy and hands it to the narrow parser. Nothing is kept between calls, and destination
 * buffers must already be large enough.
 */
#include "util/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

#include "util/memory.h"
#include "util/status.h"

using qva::status::kBadArgument;
using qva::status::kFailure;
using qva::status::kOk;

namespace {

template <class Char>
size_t CappedLength(const Char* text) {
  if (!text) return 0;
  for (size_t i = 0; i < kTextLengthCap; ++i)
    if (text[i] == 0) return i;
  return 0;
}

// Widens a byte with its sign, as the byte-wise conversions do.
char16_t WidenByte(char byte) { return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte))); }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtoll-like: white space, sign, digits; clamped on overflow; 0 without digits.
int64_t ParseDecimal(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const char* end = text;
  while (*end >= '0' && *end <= '9') ++end;
  // from_chars leaves magnitude untouched on failure, so a text without digits gives 0 and an
  // overflow has to be replaced with the limit below.
  uint64_t magnitude = 0;
  auto [ptr, error] = std::from_chars(text, end, magnitude);
  // The negative range reaches one further, 2^63 against 2^63 - 1. Negating in unsigned arithmetic
  // turns 2^63 into itself, which the cast reads as the smallest int64_t, with no signed overflow
  // on the way.
  uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
  if (error == std::errc::result_out_of_range || magnitude > limit) magnitude = limit;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Narrows a wide text, converts it with `convert`, and frees the copy.
template <class Out, class Convert>
int32_t ConvertWide(const char16_t* text, Out* out, PoolHandle pool, Convert convert) {
  // Checked first so that a null text answers kBadArgument; a null copy after this means the
  // allocation failed.
  if (!text || !out) return kBadArgument;
  char* narrow = utilStrDupFromWcs(text, pool);
  if (!narrow) return kFailure;
  int32_t result = convert(narrow, out);
  utilStrFree(narrow, pool);
  return result;
}

}  // namespace

size_t utilWcsLen(const char16_t* text) { return CappedLength(text); }
size_t utilStrLen(const char* text) { return CappedLength(text); }
size_t utilStrLenRaw(const char* text) { return std::strlen(text); }

int32_t utilWcsCmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int32_t utilWcsNCmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Both units are 16 bits wide, so the difference fits an int32_t: 'a' against 'c' gives -2.
    if (a[i] != b[i]) return int32_t{a[i]} - int32_t{b[i]};
    if (a[i] == 0) return 0;
  }
  return 0;
}

int32_t utilWcsICmp(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t c) { return int32_t{c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c}; };
  for (;; ++a, ++b) {
    int32_t difference = fold(*a) - fold(*b);
    // Testing one side is enough: with no difference and *a at its terminator, *b has ended too.
    if (difference != 0 || *a == 0) return difference;
  }
}

// A null or over-long source leaves an empty string in destination, which must hold the length
// plus one unit.
int32_t utilWcsCopy(char16_t* destination, const char16_t* source) {
  size_t length = utilWcsLen(source);
  std::copy_n(source, length, destination);
  destination[length] = 0;
  return kOk;
}

int32_t utilWcsCopyN(char16_t* destination, const char16_t* source, size_t n) {
  size_t i = 0;
  for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  std::fill(destination + i, destination + n, char16_t{0});
  return kOk;
}

int32_t utilWcsCat(char16_t* destination, const char16_t* source) {
  size_t length = utilWcsLen(source);
  if (length == 0) return kFailure;
  char16_t* end = destination + utilWcsLen(destination);
  std::copy_n(source, length, end);
  end[length] = 0;
  return kOk;
}

int32_t utilStrCopyN(char* destination, const char* source, size_t n) {
  if (!destination || !source) return kBadArgument;
  size_t i = 0;
  for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  std::fill(destination + i, destination + n, '\0');
  return kOk;
}

char16_t* utilWcsDup(const char16_t* text, PoolHandle pool) {
  size_t length = utilWcsLen(text);
  char16_t* copy = utilWcsAlloc(length + 1, pool);
  if (copy && length) std::copy_n(text, length, copy);
  return copy;
}

char16_t* utilWcsDupDefault(const char16_t* text) { return utilWcsDup(text, nullptr); }

int32_t utilWcsTrimRightSpaces(char16_t* text, uintptr_t /*ignored*/) { return utilWcsTrimRight(text); }

int32_t utilWcsTrimRight(char16_t* text) {
  if (!text) return kBadArgument;
  // The length is taken once and shrinks with each space removed, so the text is not scanned
  // again; a text of spaces alone becomes empty.
  for (size_t length = utilWcsLen(text); length > 0 && text[length - 1] == u' ';) text[--length] = 0;
  return kOk;
}

char* utilStrReverse(char* text) {
  if (text) std::reverse(text, text + std::strlen(text));
  return text;
}

int32_t utilWcsFromStr(char16_t* destination, const char* source) {
  if (!destination) return kBadArgument;
  size_t length = utilStrLen(source);
  for (size_t i = 0; i < length; ++i) destination[i] = WidenByte(source[i]);
  destination[length] = 0;
  return kOk;
}

char16_t* utilWcsDupFromStr(const char* text, PoolHandle pool) {
  if (!text) return utilWcsAlloc(1, pool);
  size_t length = utilStrLen(text);
  if (length == 0) return nullptr;
  char16_t* copy = utilWcsAlloc(length + 1, pool);
  if (copy) utilWcsFromStr(copy, text);
  return copy;
}

char16_t* utilWcsDupFromStrDefault(const char* text) { return utilWcsDupFromStr(text, nullptr); }

char* utilStrDupFromWcs(const char16_t* text, PoolHandle pool) {
  if (!text) return nullptr;
  size_t length = utilWcsLen(text);
  auto* copy = static_cast<char*>(utilMemAlloc(length + 1, pool));
  if (!copy) return nullptr;
  for (size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(text[i] & 0xFF);
  return copy;
}

char* utilStrDupFromWcsDefault(const char16_t* text) { return utilStrDupFromWcs(text, nullptr); }

int32_t utilStrToI32(const char* text, uint32_t* out) {
  if (!text || !out) return kBadArgument;
  // Clamped in 64 bits before narrowing, so 3000000000 gives 2147483647; a result of -1 is stored
  // as 0xFFFFFFFF.
  int64_t value = std::clamp<int64_t>(ParseDecimal(text), INT32_MIN, INT32_MAX);
  *out = static_cast<uint32_t>(static_cast<int32_t>(value));
  return kOk;
}

int32_t utilStrToI64(const char* text, int64_t* out) {
  if (!text || !out) return kBadArgument;
  *out = ParseDecimal(text);
  return kOk;
}

int32_t utilStrToDouble(const char* text, double* out) {
  if (!text || !out) return kBadArgument;
  while (IsSpace(*text)) ++text;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over first.
  if (*text == '+') ++text;
  double value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  *out = value;
  return kOk;
}

int32_t utilStrHexToU64(const char* text, uint64_t* out) {
  if (!text || !out) return kBadArgument;
  uint64_t value = 0;
  unsigned shift = 0;
  // Going backwards gives each digit its weight without knowing how many there are: "0x1F" adds 15
  // at shift 0, then 1 at shift 4, and stops at the x with 31.
  for (size_t i = std::strlen(text); i-- > 0;) {
    if (text[i] == 'x' || text[i] == 'X') break;
    int digit = HexDigit(text[i]);
    if (digit < 0) return kFailure;
    // Shifting by 64 or more is undefined, so digits beyond the last sixteen are still checked but
    // add nothing.
    if (shift < 64) value |= uint64_t(digit) << shift;
    shift += 4;
  }
  *out = value;
  return kOk;
}

int32_t utilWcsHexToU64Pool(const char16_t* text, uint64_t* out, PoolHandle pool) {
  return ConvertWide(text, out, pool, utilStrHexToU64);
}
int32_t utilWcsHexToU64(const char16_t* text, uint64_t* out) { return utilWcsHexToU64Pool(text, out, nullptr); }
int32_t utilWcsToI32Impl(const char16_t* text, uint32_t* out, PoolHandle pool) {
  return ConvertWide(text, out, pool, utilStrToI32);
}
int32_t utilWcsToI32(const char16_t* text, uint32_t* out) { return utilWcsToI32Impl(text, out, nullptr); }
int32_t utilWcsToI64(const char16_t* text, int64_t* out) { return ConvertWide(text, out, nullptr, utilStrToI64); }
int32_t utilWcsToDouble(const char16_t* text, double* out) { return ConvertWide(text, out, nullptr, utilStrToDouble); }

int32_t utilI64ToStr(int64_t value, char* out, uintptr_t /*ignored*/) {
  // Twenty characters hold the longest result, the smallest int64_t with its minus sign, so
  // to_chars cannot run out of room and out[20] is left for the terminator.
  auto [end, error] = std::to_chars(out, out + 20, value);
  *end = 0;
  return static_cast<int32_t>(end - out);
}

int32_t utilIntToStr(int32_t value, char* out) { return utilI64ToStr(value, out, 0); }

int32_t utilWcsFind(const char16_t* needle, const char16_t* haystack, size_t start) {
  std::u16string_view text = qva::WideView(haystack);
  if (!haystack || start >= text.size()) return -1;
  // The start only sets where the search begins; the result counts from the front of the haystack.
  // A null or empty needle matches at start itself.
  size_t at = text.find(qva::WideView(needle), start);
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t utilWcsFindFirst(const char16_t* needle, const char16_t* haystack) { return utilWcsFind(needle, haystack, 0); }

int32_t utilWcsFindLast(const char16_t* needle, const char16_t* haystack) {
  std::u16string_view text = qva::WideView(haystack);
  // rfind would match an empty needle in an empty text at 0; this answers -1 instead, as
  // utilWcsFind does. Otherwise the last match counts: "bc" in "abcabc" gives 4.
  if (text.empty()) return -1;
  size_t at = text.rfind(qva::WideView(needle));
  return at == std::u16string_view::npos ? -1 : static_cast<int32_t>(at);
}

namespace qva {

std::u16string Widen(std::string_view text) {
  // Sized in full beforehand, because transform overwrites existing units and adds none. The
  // view's own size is used, without the length cap.
  std::u16string wide(text.size(), u'\0');
  std::ranges::transform(text, wide.begin(), WidenByte);
  return wide;
}

}  // namespace qva

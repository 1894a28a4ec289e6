// The lines of a text subtitle file: its byte-order mark, its encoding (8-bit, UTF-8, UTF-16 of either byte
// order) and its line ends (LF, CR LF or CR), turned into one string per line. UTF-16 lines come out as UTF-8;
// 8-bit and UTF-8 lines keep their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/byte_order.h"

// The file's leading bytes read as a big-endian number (what DetectTextFileEncoding answers).
enum class TextFileEncoding : int32_t {
  kUnknown = -1,  // not detected, or the file could not be read: read as 8-bit text
  kEightBit = 0,
  kUtf16Le = 0xFFFE,
  kUtf16Be = 0xFEFF,
  kUtf8 = 0xEFBBBF,
};

namespace qva {

// The encoding that the content's byte-order mark names; kEightBit without one.
[[nodiscard]] TextFileEncoding DetectTextEncoding(ByteView content);

// Every line of `content`, without its line end; a last line that no line end closes is a line too. The mark of
// `encoding` is skipped when the content begins with it. A line stops at its first NUL character. UTF-16 units
// that do not form a character (a lone surrogate) become U+FFFD. Throws std::bad_alloc.
[[nodiscard]] std::vector<std::string> SplitTextLines(ByteView content, TextFileEncoding encoding);

}  // namespace qva

/*
 * Picks an encoding from the leading bytes and cuts the content into strings by one of two routes.
 * 8-bit and UTF-8 content is cut bytewise, since a CR or LF byte cannot occur inside a multi-byte
 * UTF-8 sequence; UTF-16 content is walked unit by unit and re-encoded. Both routes take CR LF as
 * one line end and add no empty line after a final one. The encoding is an argument of the split,
 * so it need not be the one that detection gives.
 */
#include "subtitles/text_lines.h"

#include <cstring>

#include "util/unicode.h"

namespace qva {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

void AppendUtf8(std::string& out, uint32_t code_point) {
  uint8_t bytes[4];
  const int32_t count = utilUtf8EncodeChar(code_point, bytes);
  out.append(reinterpret_cast<const char*>(bytes), count > 0 ? static_cast<size_t>(count) : 0);
}

// Without a NUL, find gives npos and substr takes the whole line.
std::string UpToNul(std::string_view line) { return std::string(line.substr(0, line.find('\0'))); }

std::vector<std::string> SplitBytes(ByteView bytes) {
  std::vector<std::string> lines;
  const std::string_view text = AsText(bytes);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(UpToNul(text.substr(start)));
      break;
    }
    lines.push_back(UpToNul(text.substr(start, end - start)));
    start = end + 1;
    // CR LF counts once: in "a\r\nb" end is 1, so start becomes 2 and then 3. LF CR is two line
    // ends with an empty line between them.
    if (text[end] == kCr && start < text.size() && text[start] == kLf) ++start;
  }
  return lines;
}

class Utf16Units {
 public:
  Utf16Units(ByteView bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}
  // The division drops an odd trailing byte: 5 bytes give 2 units, so an index below size() stays
  // inside the bytes.
  size_t size() const { return bytes_.size() / 2; }
  uint16_t operator[](size_t i) const {
    return big_endian_ ? LoadBe<uint16_t>(&bytes_[2 * i]) : LoadLe<uint16_t>(&bytes_[2 * i]);
  }

 private:
  ByteView bytes_;
  bool big_endian_;
};

// Units are compared after they are put in their byte order, so that U+0D0A is a character, not a line end.
std::vector<std::string> SplitUtf16(const Utf16Units& units) {
  std::vector<std::string> lines;
  std::string line;
  bool stopped = false;  // the line met a NUL
  bool open = false;     // a line has begun that no line end closed yet
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t unit = units[i];
    if (unit == kCr || unit == kLf) {
      if (unit == kCr && i + 1 < units.size() && units[i + 1] == kLf) ++i;
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // built in it.
      line.clear();
      stopped = open = false;
      continue;
    }
    // Set before the NUL check, so that a last line holding nothing but a NUL still comes out, as
    // an empty string.
    open = true;
    if (stopped) continue;
    uint32_t code_point = unit;
    if (unit == 0) {
      stopped = true;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code_point = 0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only this one unit is consumed; the next is read on its own and may be a line end.
      code_point = 0xFFFD;
    }
    AppendUtf8(line, code_point);
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

bool BeginsWith(ByteView bytes, std::initializer_list<uint8_t> mark) {
  return bytes.size() >= mark.size() && std::memcmp(bytes.data(), mark.begin(), mark.size()) == 0;
}

}  // namespace

TextFileEncoding DetectTextEncoding(ByteView content) {
  if (BeginsWith(content, {0xFF, 0xFE})) return TextFileEncoding::kUtf16Le;
  if (BeginsWith(content, {0xFE, 0xFF})) return TextFileEncoding::kUtf16Be;
  if (BeginsWith(content, {0xEF, 0xBB, 0xBF})) return TextFileEncoding::kUtf8;
  return TextFileEncoding::kEightBit;
}

std::vector<std::string> SplitTextLines(ByteView content, TextFileEncoding encoding) {
  switch (encoding) {
    case TextFileEncoding::kUtf16Le:
      if (BeginsWith(content, {0xFF, 0xFE})) content = content.subspan(2);
      return SplitUtf16(Utf16Units(content, false));
    case TextFileEncoding::kUtf16Be:
      if (BeginsWith(content, {0xFE, 0xFF})) content = content.subspan(2);
      return SplitUtf16(Utf16Units(content, true));
    case TextFileEncoding::kUtf8:
      if (BeginsWith(content, {0xEF, 0xBB, 0xBF})) content = content.subspan(3);
      return SplitBytes(content);
    case TextFileEncoding::kEightBit:
    case TextFileEncoding::kUnknown: break;
  }
  return SplitBytes(content);
}

}  // namespace qva

/*
 * Decodes a four-character code into a stream kind and number by trying both orders of digits and
 * letters against the rows of a small table until one matches.
 */
#include "avi/read/avi_chunk_id.h"

#include <array>
#include <string_view>

namespace qva::avi {
namespace {

struct TypeCode {
  std::string_view text;
  BlockType kind;
  bool number_first_only;  // 'xx' is only ever written after the number
};

constexpr std::array<TypeCode, 5> kTypeCodes = {{
    {"dc", BlockType::kVideo, false},
    {"db", BlockType::kVideo, false},
    {"xx", BlockType::kVideo, true},
    {"wb", BlockType::kAudio, false},
    {"sb", BlockType::kSubtitle, false},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<AviChunkId> ParseChunkId(uint32_t code) {
  // The first character is the low byte: 0x62773130 gives '0', '1', 'w', 'b', hence audio stream
  // 1.
  const std::array<char, 4> c = {char(code & 0xFF), char((code >> 8) & 0xFF), char((code >> 16) & 0xFF),
                                 char(code >> 24)};
  for (const TypeCode& type : kTypeCodes) {
    if (IsDigit(c[0]) && IsDigit(c[1]) && c[2] == type.text[0] && c[3] == type.text[1])
      return AviChunkId{type.kind, uint32_t((c[0] - '0') * 10 + (c[1] - '0'))};
    // 'sb12' gives subtitle stream 12, while 'xx12' matches no row and yields an empty result.
    if (!type.number_first_only && c[0] == type.text[0] && c[1] == type.text[1] && IsDigit(c[2]) && IsDigit(c[3]))
      return AviChunkId{type.kind, uint32_t((c[2] - '0') * 10 + (c[3] - '0'))};
  }
  return std::nullopt;
}

}  // namespace qva::avi

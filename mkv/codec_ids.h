// The Matroska codec id texts with their codec codes, the audio format tags they stand for and whether this system
// supports them. The writer picks audio codec ids by format tag; the readers map codec ids to codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qva::mkv {

inline constexpr uint32_t kNoFormatTag = 0xFFFF;

struct MkvCodecIdEntry {
  uint32_t code;        // 0x37 does not occur: "S_TEXT/SSA" and "S_SSA" share 0x36
  uint32_t format_tag;  // kNoFormatTag for none
  uint32_t supported;
  std::string_view codec_id;  // ASCII
};

// The 61 rows in table order.
std::span<const MkvCodecIdEntry> MkvCodecIdTable();

inline constexpr std::string_view kUnsupportedCodecName = "Unsupported Codec type";

// The first row with this code, null for none.
const MkvCodecIdEntry* MkvCodecTable_RowByCode(uint32_t code);

// The codec id of the first row with this audio format tag, else kUnsupportedCodecName.
std::string_view MkvCodecTable_NameByFormatTag(uint16_t format_tag);

}  // namespace qva::mkv

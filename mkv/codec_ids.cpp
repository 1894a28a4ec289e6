/*
 * Keeps one fixed table that ties Matroska codec ids to codec codes and audio format tags, and
 * answers lookups by code or by tag. Both lookups scan from the top and stop at the first match,
 * so row order decides which row wins where several share a value. Neither looks at the supported
 * column; a caller that cares must check it itself.
 */
#include "mkv/codec_ids.h"

namespace qva::mkv {
namespace {

// Among rows with the same format tag the general id must stay first: 0x00FF has to meet "A_AAC"
// before the profile rows, and 0x2000 "A_AC3" before the BSID rows.
constexpr MkvCodecIdEntry kCodecIds[] = {
    {0x00, 0xFFFF, 0, "UNKNOWN"},
    {0x01, 0xFFFF, 1, "V_MS/VFW/FOURCC"},
    {0x02, 0xFFFF, 0, "V_UNCOMPRESSED"},
    {0x03, 0xFFFF, 0, "V_MPEG4/ISO/SP"},
    {0x04, 0xFFFF, 1, "V_MPEG4/ISO/ASP"},
    {0x05, 0xFFFF, 0, "V_MPEG4/ISO/AP"},
    {0x06, 0xFFFF, 1, "V_MPEG4/ISO/AVC"},
    {0x07, 0xFFFF, 0, "V_MPEG4/MS/V3"},
    {0x08, 0xFFFF, 0, "V_MPEG1"},
    {0x09, 0xFFFF, 1, "V_MPEG2"},
    {0x0A, 0xFFFF, 0, "V_REAL/RV10"},
    {0x0B, 0xFFFF, 0, "V_REAL/RV20"},
    {0x0C, 0xFFFF, 0, "V_REAL/RV30"},
    {0x0D, 0xFFFF, 0, "V_REAL/RV40"},
    {0x0E, 0xFFFF, 0, "V_QUICKTIME"},
    {0x0F, 0xFFFF, 0, "V_THEORA"},
    {0x10, 0xFFFF, 1, "V_MPEGH/ISO/HEVC"},
    {0x11, 0x0055, 1, "A_MPEG/L3"},
    {0x12, 0x0050, 0, "A_MPEG/L2"},
    {0x13, 0x0050, 0, "A_MPEG/L1"},
    {0x14, 0x0000, 0, "A_PCM/INT/BIG"},
    {0x15, 0x0001, 0, "A_PCM/INT/LIT"},
    {0x16, 0x0003, 0, "A_PCM/FLOAT/IEEE"},
    {0x17, 0xFFFF, 0, "A_MPC"},
    {0x18, 0x2000, 1, "A_AC3"},
    {0x19, 0x0027, 1, "A_EAC3"},
    {0x1A, 0x2000, 1, "A_AC3/BSID9"},
    {0x1B, 0x2000, 1, "A_AC3/BSID10"},
    {0x1C, 0x2001, 1, "A_DTS"},
    {0x1D, 0x0028, 1, "A_DTS/EXPRESS"},
    {0x1E, 0x6771, 1, "A_VORBIS"},
    {0x1F, 0xFFFF, 0, "A_FLAC"},
    {0x20, 0xFFFF, 0, "A_REAL/14_4"},
    {0x21, 0xFFFF, 0, "A_REAL/28_8"},
    {0x22, 0xFFFF, 0, "A_REAL/COOK"},
    {0x23, 0xFFFF, 0, "A_REAL/SIPR"},
    {0x24, 0xFFFF, 0, "A_REAL/RALF"},
    {0x25, 0xFFFF, 0, "A_REAL/ATRC"},
    {0x26, 0x0055, 1, "A_MS/ACM"},
    {0x27, 0x00FF, 1, "A_AAC"},
    {0x28, 0x00FF, 0, "A_AAC/MPEG2/MAIN"},
    {0x29, 0x00FF, 0, "A_AAC/MPEG2/LC"},
    {0x2A, 0x00FF, 0, "A_AAC/MPEG2/LC/SBR"},
    {0x2B, 0x00FF, 0, "A_AAC/MPEG2/SSR"},
    {0x2C, 0x00FF, 0, "A_AAC/MPEG4/MAIN"},
    {0x2D, 0x00FF, 0, "A_AAC/MPEG4/LC"},
    {0x2E, 0x00FF, 0, "A_AAC/MPEG4/LC/SBR"},
    {0x2F, 0x00FF, 0, "A_AAC/MPEG4/SSR"},
    {0x30, 0x00FF, 0, "A_AAC/MPEG4/LTP"},
    {0x31, 0xFFFF, 0, "A_QUICKTIME/QDMC"},
    {0x32, 0xFFFF, 0, "A_QUICKTIME/QDM2"},
    {0x33, 0x77A1, 0, "A_TTA1"},
    {0x34, 0xFFFF, 0, "A_WAVPACK4"},
    {0x35, 0xFFFF, 0, "S_TEXT/UTF8"},
    {0x36, 0xFFFF, 0, "S_TEXT/SSA"},
    {0x36, 0xFFFF, 0, "S_SSA"},
    {0x38, 0xFFFF, 0, "S_TEXT/ASS"},
    {0x39, 0xFFFF, 0, "S_TEXT/USF"},
    {0x3A, 0xFFFF, 0, "S_IMAGE/BMP"},
    {0x3B, 0xFFFF, 0, "S_VOBSUB"},
    {0x3C, 0xFFFF, 0, "B_VOBBTN"},
};
static_assert(std::size(kCodecIds) == 61);

}  // namespace

std::span<const MkvCodecIdEntry> MkvCodecIdTable() { return kCodecIds; }

// The pointer leads into the static table, so it stays valid and is not the caller's to free. Code
// 0x36 gives "S_TEXT/SSA", never "S_SSA".
const MkvCodecIdEntry* MkvCodecTable_RowByCode(uint32_t code) {
  for (const MkvCodecIdEntry& entry : kCodecIds) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

// Tag 0x0055 gives "A_MPEG/L3" because "A_MS/ACM" comes later. Tag 0xFFFF matches the first row
// and gives "UNKNOWN"; the unsupported text is for tags in no row.
std::string_view MkvCodecTable_NameByFormatTag(uint16_t format_tag) {
  for (const MkvCodecIdEntry& entry : kCodecIds) {
    if (entry.format_tag == format_tag) return entry.codec_id;
  }
  return kUnsupportedCodecName;
}

}  // namespace qva::mkv

// The four-character codes of the AVI outputs and of the family's additions (subtitle streams, INFO texts, menu and
// metadata RIFFs), shared by the writers, the reader and the menu reader. A code is stored as its four bytes in
// reading order, so `kRiff` is the little-endian word of "RIFF".
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "util/byte_order.h"

namespace qva::avi {

struct AviFourcc {
  std::string_view text;
  uint32_t code;
};

namespace fourcc {
// RIFF structure
inline constexpr uint32_t kRiff = FourCc("RIFF");
inline constexpr uint32_t kList = FourCc("LIST");
inline constexpr uint32_t kMrif = FourCc("MRIF");
inline constexpr uint32_t kJunk = FourCc("JUNK");
inline constexpr uint32_t kAvi = FourCc("AVI ");
inline constexpr uint32_t kAvix = FourCc("AVIX");
inline constexpr uint32_t kMenu = FourCc("MENU");
inline constexpr uint32_t kMeta = FourCc("META");
// Header lists and chunks
inline constexpr uint32_t kHdrl = FourCc("hdrl");
inline constexpr uint32_t kAvih = FourCc("avih");
inline constexpr uint32_t kStrl = FourCc("strl");
inline constexpr uint32_t kStrh = FourCc("strh");
inline constexpr uint32_t kStrf = FourCc("strf");
inline constexpr uint32_t kStrn = FourCc("strn");
inline constexpr uint32_t kIndx = FourCc("indx");
inline constexpr uint32_t kOdml = FourCc("odml");
inline constexpr uint32_t kDmlh = FourCc("dmlh");
inline constexpr uint32_t kInfo = FourCc("INFO");
inline constexpr uint32_t kIqfv = FourCc("IQFV");
inline constexpr uint32_t kIsft = FourCc("ISFT");
inline constexpr uint32_t kIqpn = FourCc("IQPN");
// Data and indexes
inline constexpr uint32_t kMovi = FourCc("movi");
inline constexpr uint32_t kRec = FourCc("rec ");
inline constexpr uint32_t kIdx1 = FourCc("idx1");
inline constexpr uint32_t kMenuIdx1 = FourCc("1idx");  // later titles and menu-media sections
inline constexpr uint32_t kIx00 = FourCc("ix00");
// Stream types
inline constexpr uint32_t kVids = FourCc("vids");
inline constexpr uint32_t kAuds = FourCc("auds");
// Subtitle compression codes
inline constexpr uint32_t kQvsb = FourCc("QVSB");
inline constexpr uint32_t kQvsa = FourCc("QVSA");
// Menu RIFF
inline constexpr uint32_t kQvnu = FourCc("QVNU");
inline constexpr uint32_t kTrtb = FourCc("TRTB");
inline constexpr uint32_t kMdia = FourCc("MDIA");
inline constexpr uint32_t kWmen = FourCc("WMEN");
inline constexpr uint32_t kLgmn = FourCc("LGMN");
inline constexpr uint32_t kBmen = FourCc("BMEN");
inline constexpr uint32_t kPlay = FourCc("PLAY");
inline constexpr uint32_t kStac = FourCc("STAC");
inline constexpr uint32_t kAsac = FourCc("ASAC");
inline constexpr uint32_t kPly0 = FourCc("PLY0");
inline constexpr uint32_t kMntx = FourCc("MNTX");
inline constexpr uint32_t kBntx = FourCc("BNTX");
inline constexpr uint32_t kMntk = FourCc("MNTK");
inline constexpr uint32_t kMeds = FourCc("MEDS");
inline constexpr uint32_t kMedt = FourCc("MEDT");
inline constexpr uint32_t kTitl = FourCc("TITL");
inline constexpr uint32_t kChap = FourCc("CHAP");
inline constexpr uint32_t kMrec = FourCc("MREC");
// Metadata RIFF
inline constexpr uint32_t kQvta = FourCc("QVTA");
inline constexpr uint32_t kQvgr = FourCc("QVGR");
inline constexpr uint32_t kQvnd = FourCc("QVND");
// Video codes that the Matroska writer maps
inline constexpr uint32_t kH264 = FourCc("H264");
inline constexpr uint32_t kAvc1 = FourCc("AVC1");
inline constexpr uint32_t kHevc = FourCc("HEVC");
}  // namespace fourcc

// Every code above, for lookups by text (diagnostics, the menu reader's walk).
inline constexpr auto AviFourccTable = std::to_array<AviFourcc>({
    {"RIFF", fourcc::kRiff},     {"LIST", fourcc::kList}, {"MRIF", fourcc::kMrif}, {"JUNK", fourcc::kJunk},
    {"AVI ", fourcc::kAvi},      {"AVIX", fourcc::kAvix}, {"MENU", fourcc::kMenu}, {"META", fourcc::kMeta},
    {"hdrl", fourcc::kHdrl},     {"avih", fourcc::kAvih}, {"strl", fourcc::kStrl}, {"strh", fourcc::kStrh},
    {"strf", fourcc::kStrf},     {"strn", fourcc::kStrn}, {"indx", fourcc::kIndx}, {"odml", fourcc::kOdml},
    {"dmlh", fourcc::kDmlh},     {"INFO", fourcc::kInfo}, {"IQFV", fourcc::kIqfv}, {"ISFT", fourcc::kIsft},
    {"IQPN", fourcc::kIqpn},     {"movi", fourcc::kMovi}, {"rec ", fourcc::kRec},  {"idx1", fourcc::kIdx1},
    {"1idx", fourcc::kMenuIdx1}, {"ix00", fourcc::kIx00}, {"vids", fourcc::kVids}, {"auds", fourcc::kAuds},
    {"QVSB", fourcc::kQvsb},     {"QVSA", fourcc::kQvsa}, {"QVNU", fourcc::kQvnu}, {"TRTB", fourcc::kTrtb},
    {"MDIA", fourcc::kMdia},     {"WMEN", fourcc::kWmen}, {"LGMN", fourcc::kLgmn}, {"BMEN", fourcc::kBmen},
    {"PLAY", fourcc::kPlay},     {"STAC", fourcc::kStac}, {"ASAC", fourcc::kAsac}, {"PLY0", fourcc::kPly0},
    {"MNTX", fourcc::kMntx},     {"BNTX", fourcc::kBntx}, {"MNTK", fourcc::kMntk}, {"MEDS", fourcc::kMeds},
    {"MEDT", fourcc::kMedt},     {"TITL", fourcc::kTitl}, {"CHAP", fourcc::kChap}, {"MREC", fourcc::kMrec},
    {"QVTA", fourcc::kQvta},     {"QVGR", fourcc::kQvgr}, {"QVND", fourcc::kQvnd}, {"H264", fourcc::kH264},
    {"AVC1", fourcc::kAvc1},     {"HEVC", fourcc::kHevc},
});
static_assert(AviFourccTable.size() == 54);

}  // namespace qva::avi

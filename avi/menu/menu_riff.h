// The two RIFFs that may follow the titles of an AVI output: RIFF 'MENU', whose LIST 'QVNU' holds the caller's menu
// definition and then the menu-media sections, and RIFF 'META', which carries two caller byte blocks.
#pragma once

#include <cstdint>

#include "util/byte_order.h"

namespace qva::avi {

// The record that QVA_QID_METADATA_BITSTREAM points to.
struct AviMetadataBlocks {
  const uint8_t* first = nullptr;
  uint32_t first_size = 0;
  const uint8_t* second = nullptr;
  uint32_t second_size = 0;
};

// Offset of the menu bytes from the start of RIFF 'MENU': its list header and that of LIST 'QVNU'.
inline constexpr uint64_t kMenuBytesOffset = 24;

// The RIFF 'MENU' and LIST 'QVNU' headers for a menu RIFF of `total` bytes (menu bytes and every section).
Bytes MenuRiffHeaders(uint64_t total);
// The whole RIFF 'META'.
Bytes MetaRiff(ByteView first, ByteView second);

}  // namespace qva::avi

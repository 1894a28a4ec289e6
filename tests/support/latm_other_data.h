// LATM with other data, which no encoder here writes: ffmpeg's LOAS/LATM output rewritten.
#pragma once

#include <cstdint>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

struct LatmRewrite {
  Bytes bytes;
  // Each frame's payload length in bytes, as ffmpeg's PayloadLengthInfo gives it.
  std::vector<uint32_t> payload_lengths;
};

// ffmpeg's AAC-LC LATM (ISO/IEC 14496-3 1.7.3) with otherDataPresent 1, an otherDataLenBits of 127
// (otherDataLenEsc 0, otherDataLenTmp 127) and 127 bits of other data after each payload, and crcCheckPresent 1
// with a crcCheckSum of 0xFF.
LatmRewrite WithLatmOtherData(ByteView plain);

}  // namespace qva::test

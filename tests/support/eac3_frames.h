// E-AC-3 syncframes built to ATSC A/52 Annex E, for streams with dependent substreams, which no encoder here writes.
#pragma once

#include <cstdint>

#include "tests/support/bit_writer.h"
#include "util/byte_order.h"

namespace qva::test {

// An E-AC-3 syncframe of `bytes` bytes (A/52 E.1.2.1) whose audio blocks are empty: `stream_type` 0 independent, 1
// dependent; `blocks_code` 0 to 3 for 1, 2, 3 or 6 blocks of 256 samples at 48 kHz. A dependent substream carries
// `chanmap` (A/52 Table E2.5).
inline Bytes Eac3Syncframe(uint32_t stream_type, uint32_t substream, uint32_t bytes, uint32_t blocks_code,
                           uint32_t acmod, uint32_t chanmap = 0x0006) {
  BitWriter w;
  w.Bits(0x0B77, 16).Bits(stream_type, 2).Bits(substream, 3).Bits(bytes / 2 - 1, 11).Bits(0, 2);
  w.Bits(blocks_code, 2).Bits(acmod, 3).Bits(acmod == 7, 1).Bits(16, 5).Bits(31, 5).Bits(0, 1);
  if (stream_type == 1) w.Bits(1, 1).Bits(chanmap, 16);
  w.Bits(0, 2);
  Bytes frame = w.bytes();
  frame.resize(bytes, 0);
  return frame;
}

// The Lrs/Rrs pair, location bit 6 of A/52 Table E2.5: where 7.1 keeps its back channels.
inline constexpr uint32_t kBackPairLocation = 0x0200;

}  // namespace qva::test

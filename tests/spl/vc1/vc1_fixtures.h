// VC-1 bitstream data units built to SMPTE 421M Annex E, for tests: no encoder here writes VC-1.
#pragma once

#include <cstdint>

#include "tests/support/bit_writer.h"
#include "util/byte_order.h"

namespace qva::test {

// A bitstream data unit: start code, the unit's type and its bytes with emulation prevention.
inline Bytes Vc1Unit(uint8_t type, BitWriter payload) {
  BitWriter unit;
  unit.Bits(type, 8).Raw(payload.Align().bytes());
  Bytes bytes = unit.NalUnit();
  bytes.erase(bytes.begin());  // 00 00 01, not 00 00 00 01
  return bytes;
}

// Advanced profile, level 1, 4:2:0, 720 x 480 with pulldown and a frame counter, 10:11 pixels at 30000/1001,
// and two leaky buckets whose zero values need emulation prevention.
inline Bytes Vc1SequenceHeader(bool interlace = false) {
  BitWriter bits;
  bits.Bits(3, 2).Bits(1, 3).Bits(1, 2).Bits(0, 3).Bits(0, 5).Bits(0, 1).Bits(359, 12).Bits(239, 12);
  bits.Bits(1, 1).Bits(interlace, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(1, 1);  // PULLDOWN .. DISPLAY_EXT
  bits.Bits(719, 14).Bits(479, 14).Bits(1, 1).Bits(3, 4).Bits(1, 1).Bits(0, 1).Bits(4, 8).Bits(2, 4).Bits(0, 1);
  bits.Bits(1, 1).Bits(2, 5).Bits(4, 4).Bits(6, 4).Bits(0, 16).Bits(0, 16).Bits(1, 16).Bits(5, 16);
  return Vc1Unit(0x0F, bits);
}

inline Bytes Vc1EntryPoint() {
  BitWriter bits;
  bits.Bits(0, 1).Bits(1, 1).Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 2).Bits(1, 1);
  bits.Bits(0, 1).Bits(0, 2).Bits(0x40, 8).Bits(0x40, 8).Bits(0, 1).Bits(0, 1).Bits(0, 1);
  return Vc1Unit(0x0E, bits);
}

// A progressive frame whose PTYPE code is `ptype` of `length` bits, with TFCNTR and RPTFRM.
inline Bytes Vc1Frame(uint32_t ptype, int length, uint8_t counter) {
  BitWriter bits;
  bits.Bits(ptype, length);
  if (length != 4 || ptype != 15) bits.Bits(counter, 8);
  bits.Bits(2, 2).Bits(0x5A5A5A, 24);
  return Vc1Unit(0x0D, bits);
}

}  // namespace qva::test

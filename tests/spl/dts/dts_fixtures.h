// DTS core frames and DTS-HD extension substreams built to ETSI TS 102 114, for tests.
#pragma once

#include <cstdint>

#include "tests/support/bit_writer.h"
#include "util/byte_order.h"

namespace qva::test {

// A core frame of `size` bytes: 512 samples at 48 kHz, 5.1, 24-bit source (ETSI TS 102 114 5.3.1).
inline Bytes CoreFrame(uint32_t size, uint32_t rate_code = 15) {
  BitWriter bits;
  bits.Bits(0x7FFE8001, 32).Bits(1, 1).Bits(31, 5).Bits(0, 1).Bits(15, 7).Bits(size - 1, 14).Bits(9, 6).Bits(13, 4);
  bits.Bits(rate_code, 5).Bits(0, 1).Bits(0, 4).Bits(0, 3).Bits(0, 1).Bits(1, 1).Bits(1, 2).Bits(0, 1);
  bits.Bits(0, 1).Bits(7, 4).Bits(0, 2).Bits(6, 3);
  Bytes frame = bits.bytes();
  frame.resize(size, 0);
  return frame;
}

// An extension substream of `size` bytes with one asset (7.4.1 and 7.5.2); without static fields when asked. The
// wide form (bHeaderSizeType 1) codes the header size in 12 bits and the substream and asset sizes in 20.
inline Bytes Substream(uint32_t index, uint32_t size, bool static_fields, uint32_t duration_code = 0,
                       bool wide = false) {
  BitWriter bits;
  bits.Bits(0x64582025, 32).Bits(0, 8).Bits(index, 2).Bits(wide, 1);
  const uint32_t header_size = wide ? 28 : 24;
  const int size_bits = wide ? 20 : 16;
  bits.Bits(header_size - 1, wide ? 12 : 8).Bits(size - 1, size_bits).Bits(static_fields, 1);
  if (static_fields) {
    bits.Bits(2, 2).Bits(duration_code, 3).Bits(0, 1).Bits(0, 3).Bits(0, 3);  // 48 kHz, one presentation and asset
    bits.Bits(1, index + 1);                                                  // nuActiveExSSMask
    for (uint32_t i = 0; i <= index; ++i) bits.Bits(1, 8);                    // nuActiveAssetMask
    bits.Bits(0, 1);                                                          // bMixMetadataEnbl
  }
  bits.Bits(size - header_size, size_bits);  // nuAssetFsize
  bits.Bits(9, 9).Bits(0, 3);                // nuAssetDescriptFsize, nuAssetIndex
  if (static_fields) {
    bits.Bits(0, 3).Bits(23, 5).Bits(12, 4).Bits(7, 8).Bits(0, 1).Bits(0, 3);  // 24 bits, 48 kHz, 8 channels
  }
  bits.Bits(0, 1).Bits(0, 1).Bits(2, 2);  // bDRCCoefPresent, bDialNormPresent, nuCodingMode
  Bytes header = bits.bytes();
  header.resize(header_size - 2, 0);
  // CRC-16 (x^16 + x^12 + x^5 + 1, initial value all ones) over the header after UserDefinedBits.
  uint16_t crc = 0xFFFF;
  for (size_t i = 5; i < header.size(); ++i) {
    crc ^= static_cast<uint16_t>(header[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  AppendBe<uint16_t>(header, crc);
  header.resize(size, 0);
  return header;
}

}  // namespace qva::test

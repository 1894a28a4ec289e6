/*
 * Gathers bits one at a time, keeping no position between calls, so a caller steps forward by the
 * bits_used it gets back.
 */
#include "container/bit_read.h"

uint64_t BitReadU64(const uint8_t* bytes, uint64_t bit_offset, uint32_t n) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < n && i < 64; ++i) {
    uint64_t bit = bit_offset + i;
    value = value << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return value;
}

uint32_t BitReadUe(const uint8_t* bytes, uint64_t bit_offset, uint32_t* bits_used) {
  uint32_t zeros = 0;
  while (zeros < 32 && BitReadU64(bytes, bit_offset + zeros, 1) == 0) ++zeros;
  // Skips the 1 bit that ends the zeros. Bits 00101 give zeros 2, suffix 1 and value 3 + 1 = 4.
  uint64_t suffix = BitReadU64(bytes, bit_offset + zeros + 1, zeros);
  if (bits_used) *bits_used = 2 * zeros + 1;
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + suffix);
}

int32_t BitReadSe(const uint8_t* bytes, uint64_t bit_offset, uint32_t* bits_used) {
  uint32_t v = BitReadUe(bytes, bit_offset, bits_used);
  // Widened so that adding 1 cannot wrap; v 3 gives 2, v 4 gives -2.
  int64_t magnitude = (int64_t{v} + 1) / 2;
  return static_cast<int32_t>(v % 2 ? magnitude : -magnitude);
}

// Most-significant-bit-first reads at a bit offset of a byte buffer, and the Exp-Golomb codes of ISO/IEC 14496-10
// 9.1. Offsets count from the most significant bit of the first byte; the caller keeps the buffer long enough.
#pragma once

#include <cstdint>

// The next n bits (0 to 64) as an unsigned number; n 0 gives 0.
uint64_t BitReadU64(const uint8_t* bytes, uint64_t bit_offset, uint32_t n);
// ue(v); *bits_used receives 2k + 1 for k leading zeros (at most 32 zeros are taken).
uint32_t BitReadUe(const uint8_t* bytes, uint64_t bit_offset, uint32_t* bits_used);
// se(v): (-1)^(v+1) x Ceil(v / 2) of the ue value v.
int32_t BitReadSe(const uint8_t* bytes, uint64_t bit_offset, uint32_t* bits_used);

// Start-code search for the byte-stream formats (H.264 and HEVC Annex B, MPEG video): memchr for the 01 byte,
// then a look back at the zeros before it. This search sets the speed of the whole muxer.
#pragma once

#include <cstdint>

namespace SPL {

// The first 00 00 01 lying wholly in [from, end), or null.
const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end);

// The first p in [from, last] at which 00 00 00 01 or 00 00 01 begins, where four bytes are readable at every
// candidate (so [from, last + 4) is readable). A four-byte start code is found at its first zero byte.
const uint8_t* FindAnnexBSync(const uint8_t* from, const uint8_t* last);

// The length of the start code at p (4 for 00 00 00 01, 3 for 00 00 01, else 0), reading at most size bytes.
uint8_t StartCodeLength(const uint8_t* p, uint32_t size);

}  // namespace SPL

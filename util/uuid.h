// Random (version 4, RFC 9562) 128-bit identifiers from the system's random source.
#pragma once

#include <cstdint>

// Stores the identifier as two 64-bit little-endian halves: words 0 and 1 the upper 64 bits, words 2 and 3 the
// lower 64 bits of the identifier read as one big-endian number (its canonical text order). 0, or -1 when the
// system has no random bytes to give.
[[nodiscard]] int32_t utilUuidCreate(uint32_t out[4]);
// The same 16 bytes as they lie in memory: the four words above, each little-endian.
[[nodiscard]] int32_t utilUuidCreate(uint8_t out[16]);

namespace qva {

// The layout above from the identifier's 16 bytes in canonical order.
void UuidWordsFromBytes(const uint8_t bytes[16], uint32_t out[4]);

}  // namespace qva

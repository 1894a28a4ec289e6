// NAL units in Annex B byte streams (ISO/IEC 14496-10 Annex B, ISO/IEC 23008-2 Annex B): finding them and
// rewriting them with 4-byte length prefixes as ISO/IEC 14496-15 stores them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "spl/core/start_code.h"
#include "util/ring_buf.h"

namespace qva::mux {

// 4 for 00 00 00 01, 3 for 00 00 01, else 0; only start codes wholly inside `bytes` count.
uint32_t StartCodeLength(std::span<const uint8_t> bytes);

// Calls visit(nal) for every NAL unit (from the byte after its start code to the next start code or the end);
// bytes before the first start code are not a unit.
template <class Visit>
void ForEachNalUnit(std::span<const uint8_t> bytes, Visit visit);

// The first NAL unit whose type (by `type_of`) equals `type`, ended by a following start code or, when
// `to_end` is set, by the end of the bytes. Empty when there is none.
std::span<const uint8_t> FindNalUnit(std::span<const uint8_t> bytes, int type, int (*type_of)(uint8_t first),
                                     bool to_end);

inline int AvcNalType(uint8_t first) { return first & 31; }
inline int HevcNalType(uint8_t first) { return (first >> 1) & 63; }

// Collects the NAL units of `bytes` that keep(nal) -> bool accepts, asking about each once, in order, and answers
// the bytes of their length-prefixed form. `units` is cleared first and reused, so that it stops allocating.
template <class Keep>
size_t CollectNalUnits(std::span<const uint8_t> bytes, Keep keep, std::vector<std::span<const uint8_t>>& units);
// Writes the units behind 4-byte big-endian sizes; answers the bytes written.
size_t WriteLengthPrefixed(std::span<const std::span<const uint8_t>> units, RoomWriter& out);

// ---- implementation

template <class Visit>
void ForEachNalUnit(std::span<const uint8_t> bytes, Visit visit) {
  const uint8_t* const end = bytes.data() + bytes.size();
  const uint8_t* prefix = SPL::FindStartCodePrefix(bytes.data(), end);
  while (prefix) {
    const uint8_t* start = prefix + 3;
    const uint8_t* next = SPL::FindStartCodePrefix(start, end);
    // Zero bytes before a start code belong to the byte stream (trailing_zero_8bits, the 4-byte form's first zero).
    const uint8_t* stop = next ? next : end;
    if (next)
      while (stop > start && stop[-1] == 0) --stop;
    if (stop > start) visit(std::span<const uint8_t>(start, size_t(stop - start)));
    prefix = next;
  }
}

template <class Keep>
size_t CollectNalUnits(std::span<const uint8_t> bytes, Keep keep, std::vector<std::span<const uint8_t>>& units) {
  units.clear();
  size_t total = 0;
  ForEachNalUnit(bytes, [&](std::span<const uint8_t> nal) {
    if (!keep(nal)) return;
    units.push_back(nal);
    total += 4 + nal.size();
  });
  return total;
}

}  // namespace qva::mux

/*
 * Finds NAL units by their start codes and writes gathered ones behind sizes; the spans only point
 * into the caller's bytes, which must outlive them.
 */
#include "mux/nal_units.h"

namespace qva::mux {

uint32_t StartCodeLength(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) return 4;
  if (bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) return 3;
  return 0;
}

std::span<const uint8_t> FindNalUnit(std::span<const uint8_t> bytes, int type, int (*type_of)(uint8_t first),
                                     bool to_end) {
  std::span<const uint8_t> found;
  bool done = false;
  ForEachNalUnit(bytes, [&](std::span<const uint8_t> nal) {
    // The walk cannot be stopped early, so `done` skips the later units; nal[0] exists because
    // empty units are not visited.
    if (done || type_of(nal[0]) != type) return;
    done = true;
    // Trailing zeros were cut from the unit, so the search from its end still meets the next start
    // code.
    const bool ended_by_start_code =
        SPL::FindStartCodePrefix(nal.data() + nal.size(), bytes.data() + bytes.size()) != nullptr;
    if (ended_by_start_code || to_end) found = nal;
  });
  return found;
}

size_t WriteLengthPrefixed(std::span<const std::span<const uint8_t>> units, RoomWriter& out) {
  const size_t before = out.written();
  for (std::span<const uint8_t> nal : units) {
    const auto size = uint32_t(nal.size());
    // A unit of 300 bytes gets 00 00 01 2C.
    const uint8_t prefix[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    out.Put(prefix, sizeof prefix);
    out.Put(nal.data(), nal.size());
  }
  return out.written() - before;
}

}  // namespace qva::mux

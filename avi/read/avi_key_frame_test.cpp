/*
 * Sorts the compression code into a codec family, then looks in the payload for the unit header
 * that marks a key frame. H.264 and HEVC payloads are searched for start codes first and then read
 * as length-prefixed units, as the code alone does not settle the layout. Codes not listed are
 * treated as MPEG-4 Part 2, and a payload without a matching unit is not a key frame.
 */
#include "avi/read/avi_key_frame_test.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "util/byte_order.h"

namespace qva::avi {
namespace {

enum class Family { kMpeg4, kH264, kHevc, kQuv };

// Folds ASCII letters only, so 'h264' matches the upper-case lists in FamilyOf.
constexpr uint32_t Upper(uint32_t code) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t c = (code >> (8 * i)) & 0xFF;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    value |= c << (8 * i);
  }
  return value;
}

Family FamilyOf(uint32_t compression) {
  constexpr std::array kH264 = {FourCc("H264"), FourCc("X264"), FourCc("AVC1"), FourCc("DAVC"), FourCc("VSSH")};
  constexpr std::array kHevc = {FourCc("HEVC"), FourCc("H265"), FourCc("X265"), FourCc("HVC1"), FourCc("HEV1")};
  const uint32_t code = Upper(compression);
  if (code == FourCc("QUV3") || code == FourCc("QUV4")) return Family::kQuv;
  if (std::find(kH264.begin(), kH264.end(), code) != kH264.end()) return Family::kH264;
  if (std::find(kHevc.begin(), kHevc.end(), code) != kHevc.end()) return Family::kHevc;
  return Family::kMpeg4;
}

// Calls `visit` with the first byte after each 00 00 01 start code until it answers true.
template <typename Visit>
bool AnyStartCode(std::span<const uint8_t> bytes, Visit visit) {
  for (size_t i = 0; i + 3 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      if (visit(bytes[i + 3])) return true;
      i += 2;
    }
  }
  return false;
}

// NAL units with 4-byte big-endian lengths (the 'avc1' form).
template <typename Visit>
bool AnyLengthPrefixed(std::span<const uint8_t> bytes, Visit visit) {
  size_t at = 0;
  while (at + 5 <= bytes.size()) {
    const uint32_t length = LoadBe<uint32_t>(bytes.data() + at);
    if (length == 0) return false;
    // Visited before the length is checked, because the payload may be cut short: in 10 bytes with
    // a length of 100, byte 4 is still judged, then 100 > 6 ends the search.
    if (visit(bytes[at + 4])) return true;
    if (length > bytes.size() - at - 4) return false;
    at += 4 + length;
  }
  return false;
}

bool IsH264Idr(uint8_t header) { return (header & 0x1F) == 5; }
// The type sits in bits 1 to 6: 0x26 gives 19, which is in range.
bool IsHevcIrap(uint8_t header) {
  const uint8_t type = (header >> 1) & 0x3F;
  return type >= 16 && type <= 21;
}

}  // namespace

bool IsKeyFrameContent(uint32_t compression, std::span<const uint8_t> payload) {
  switch (FamilyOf(compression)) {
    case Family::kQuv: return !payload.empty() && (payload[0] & 0xC0) == 0;
    case Family::kH264: return AnyStartCode(payload, IsH264Idr) || AnyLengthPrefixed(payload, IsH264Idr);
    case Family::kHevc: return AnyStartCode(payload, IsHevcIrap) || AnyLengthPrefixed(payload, IsHevcIrap);
    case Family::kMpeg4: break;
  }
  // The first VOP start code decides: vop_coding_type 0 is an I-VOP.
  for (size_t i = 0; i + 4 < payload.size(); ++i) {
    // Only the first VOP counts: a next byte of 0x10 gives true, 0x50 gives false.
    if (payload[i] == 0 && payload[i + 1] == 0 && payload[i + 2] == 1 && payload[i + 3] == 0xB6)
      return (payload[i + 4] & 0xC0) == 0;
  }
  return false;
}

}  // namespace qva::avi

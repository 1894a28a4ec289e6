// Metadata tags that audio files carry around and between their frames: an ID3v2 tag (ID3v2.4.0 structure, 3.1)
// and an APEv2 tag that begins with its header. Both state their own length, so a reader steps over them whole,
// whatever their bytes hold (a picture may well contain a frame sync word).
#pragma once

#include <cstdint>
#include <cstring>

#include "util/byte_order.h"

namespace SPL {

// TagLength's answer while the bytes present do not yet tell whether a tag begins, or how long it is.
inline constexpr uint64_t kTagLengthUnknown = UINT64_MAX;

namespace tag_detail {

inline bool Begins(const uint8_t* data, uint64_t size, const uint8_t* id, uint64_t length) {
  return std::memcmp(data, id, static_cast<size_t>(size < length ? size : length)) == 0;
}

}  // namespace tag_detail

// Bytes of the ID3v2 tag that begins at `data`, header, body and footer; 0 when none begins there.
inline uint64_t Id3v2TagLength(const uint8_t* data, uint64_t size) {
  static constexpr uint8_t kId3[] = {'I', 'D', '3'};
  constexpr uint64_t kHeader = 10;
  constexpr uint8_t kFooterPresent = 0x10;
  if (size == 0) return kTagLengthUnknown;
  if (!tag_detail::Begins(data, size, kId3, sizeof kId3)) return 0;
  if (size < kHeader) return kTagLengthUnknown;
  // Version and revision are never 0xFF; a synchsafe size has the top bit of every byte clear.
  if (data[3] == 0xFF || data[4] == 0xFF || ((data[6] | data[7] | data[8] | data[9]) & 0x80)) return 0;
  const uint64_t body = uint64_t{data[6]} << 21 | uint64_t{data[7]} << 14 | uint64_t{data[8]} << 7 | data[9];
  return kHeader + body + ((data[5] & kFooterPresent) ? kHeader : 0);
}

// The same for an APEv2 tag that begins with its header: "APETAGEX", version, tag size (items and footer), item
// count, flags, 8 reserved bytes, all little-endian. A footer comes after the items it counts; only a header tells
// what lies ahead.
inline uint64_t Apev2TagLength(const uint8_t* data, uint64_t size) {
  static constexpr uint8_t kApe[] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
  constexpr uint64_t kHeader = 32;
  constexpr uint32_t kIsHeader = 1u << 29;
  if (size == 0) return kTagLengthUnknown;
  if (!tag_detail::Begins(data, size, kApe, sizeof kApe)) return 0;
  if (size < kHeader) return kTagLengthUnknown;
  if (!(qva::LoadLe<uint32_t>(data + 20) & kIsHeader)) return 0;
  return kHeader + qva::LoadLe<uint32_t>(data + 12);
}

// Bytes of the tag of either kind that begins at `data`; 0 when none begins there.
inline uint64_t TagLength(const uint8_t* data, uint64_t size) {
  const uint64_t id3 = Id3v2TagLength(data, size);
  return id3 != 0 ? id3 : Apev2TagLength(data, size);
}

}  // namespace SPL

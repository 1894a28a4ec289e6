/*
 * Reads OpenDML index chunks, starting each time from the 32 bytes that Header fetches. The byte
 * at offset 11 tells a super index from a standard one, so LoadOdml asks OdmlIndexType first and
 * then calls the matching reader, which refuses the other type. Positions passed in are those of
 * the chunk header, while sizes leave out its 8 bytes. The stored entry count is capped by Room
 * before a buffer is sized from it.
 */
#include "avi/read/avi_odml_index.h"

#include <algorithm>
#include <array>

#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr uint32_t kHeaderSize = 32;  // code, size and the 24 bytes of the index header
constexpr uint32_t kHeaderData = kHeaderSize - 8;
constexpr uint32_t kSuperEntrySize = 16;
constexpr uint32_t kStandardEntrySize = 8;
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;
constexpr uint16_t kStandardLongsPerEntry = 2;

// The entries that the chunk and the file have room for, after the header.
uint64_t Room(AviByteSource& source, uint64_t position, uint32_t size, uint32_t entry_size) {
  // The min keeps the subtraction from wrapping when the position lies past the end of the source.
  const uint64_t in_file = source.size() - std::min(source.size(), position + 8);
  const uint64_t data = std::min<uint64_t>(size, in_file);
  // A chunk of 1000 data bytes wholly in the file has room for (1000 - 24) / 8 = 122 standard
  // entries; a partial last entry is not counted.
  return data < kHeaderData ? 0 : (data - kHeaderData) / entry_size;
}

std::optional<std::array<uint8_t, kHeaderSize>> Header(AviByteSource& source, uint64_t position, uint32_t size) {
  std::array<uint8_t, kHeaderSize> header{};
  if (size < kHeaderData || source.ReadAt(position, header) != status::kOk) return std::nullopt;
  return header;
}

}  // namespace

std::optional<uint8_t> OdmlIndexType(AviByteSource& source, uint64_t position) {
  // No size is known here, so the smallest one that Header accepts is passed.
  const auto header = Header(source, position, kHeaderData);
  if (!header) return std::nullopt;
  return (*header)[11];
}

// An empty list is a readable index without usable entries, while nullopt makes LoadOdml skip the
// chunk and leave odml_used as it was.
std::optional<std::vector<OdmlChunkEntry>> ReadOdmlStandardIndex(AviByteSource& source, uint64_t position,
                                                                 uint32_t size) {
  const auto header = Header(source, position, size);
  if (!header || (*header)[11] != kOdmlIndexOfChunks || LoadLe<uint16_t>(header->data() + 8) != kStandardLongsPerEntry)
    return std::nullopt;
  const uint64_t count =
      std::min<uint64_t>(LoadLe<uint32_t>(header->data() + 12), Room(source, position, size, kStandardEntrySize));
  const uint64_t base = LoadLe<uint64_t>(header->data() + 20);
  std::vector<uint8_t> bytes(size_t(count) * kStandardEntrySize);
  if (source.ReadAt(position + kHeaderSize, bytes) != status::kOk) return std::nullopt;
  std::vector<OdmlChunkEntry> entries;
  entries.reserve(size_t(count));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = LoadLe<uint32_t>(bytes.data() + i * kStandardEntrySize);
    const uint32_t field = LoadLe<uint32_t>(bytes.data() + i * kStandardEntrySize + 4);
    // The entry names the chunk's data, 8 bytes after its header.
    const uint64_t data = base + offset;
    // Below 8, the subtraction of the chunk header would wrap around.
    if (data < 8 || data > source.size()) continue;
    // The top bit is set on frames that are not key frames: 0x80000400 gives size 1024 and key
    // false.
    entries.push_back({data - 8, field & ~kNotKeyFrameBit, (field & kNotKeyFrameBit) == 0});
  }
  return entries;
}

// Reads just the header, so entries that ReadOdmlStandardIndex would drop for their position are
// still counted.
std::optional<uint32_t> OdmlEntryCount(AviByteSource& source, uint64_t position, uint32_t size) {
  const auto header = Header(source, position, size);
  if (!header || (*header)[11] != kOdmlIndexOfChunks) return std::nullopt;
  return uint32_t(
      std::min<uint64_t>(LoadLe<uint32_t>(header->data() + 12), Room(source, position, size, kStandardEntrySize)));
}

std::vector<OdmlSuperEntry> ReadOdmlSuperIndex(AviByteSource& source, uint64_t position, uint32_t size) {
  const auto header = Header(source, position, size);
  if (!header || (*header)[11] != kOdmlIndexOfIndexes) return {};
  const uint64_t count =
      std::min<uint64_t>(LoadLe<uint32_t>(header->data() + 12), Room(source, position, size, kSuperEntrySize));
  std::vector<uint8_t> bytes(size_t(count) * kSuperEntrySize);
  if (source.ReadAt(position + kHeaderSize, bytes) != status::kOk) return {};
  std::vector<OdmlSuperEntry> entries(static_cast<size_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + i * kSuperEntrySize;
    // Positions are handed on as stored, without a range check; LoadOdml reads the chunk header
    // there and takes the size from it.
    entries[i] = {LoadLe<uint64_t>(entry), LoadLe<uint32_t>(entry + 8), LoadLe<uint32_t>(entry + 12)};
  }
  return entries;
}

}  // namespace qva::avi

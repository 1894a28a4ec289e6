/*
 * Collects index entries in memory and turns them into little-endian chunks. For a standard index
 * the caller asks Fits, then calls Add with the same positions, and one serialiser makes both the
 * 'movi' chunk and the padded 'strl' one. The super index pairs each index chunk it lists with the
 * duration gathered since the previous entry.
 */
#include "avi/write/odml_index.h"

#include "avi/avi_fourcc_table.h"
#include "avi/avi_records.h"

namespace qva::avi {
namespace {

// OpenDML bIndexType values.
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
// From a movi list's position to its first chunk's data: list header and chunk header.
constexpr uint64_t kFirstDataInList = kListHeaderSize + kChunkHeaderSize;

}  // namespace

bool AviStdIndex::Fits(uint64_t movi_start, uint64_t data_position, uint32_t size) const {
  // While the index is empty, the base that Add would take is tested; after that movi_start no
  // longer matters. With a list at 1000 the base is 1020, and data at 1500 gets offset 480.
  const uint64_t base = entries_.empty() ? movi_start + kFirstDataInList : base_offset_;
  return data_position >= base && data_position - base <= UINT32_MAX && size < kStdIndexDeltaFrame;
}

void AviStdIndex::Add(uint64_t movi_start, uint64_t data_position, uint32_t size, bool key) {
  // Clear leaves the old base behind, but an emptied index takes a new one here.
  if (entries_.empty()) base_offset_ = movi_start + kFirstDataInList;
  entries_.push_back({static_cast<uint32_t>(data_position - base_offset_), key ? size : size | kStdIndexDeltaFrame});
}

Bytes AviStdIndex::ToChunk(uint32_t code) const { return Serialise(code, static_cast<uint32_t>(entries_.size())); }

Bytes AviStdIndex::ToStrlChunk(uint32_t room_entries) const { return Serialise(fourcc::kIndx, room_entries); }

Bytes AviStdIndex::Serialise(uint32_t code, uint32_t room_entries) const {
  Bytes out;
  out.reserve(AviStdIndex_ChunkSize(room_entries));
  AppendChunkHeader(out, code, static_cast<uint32_t>(AviStdIndex_ChunkSize(room_entries) - kChunkHeaderSize));
  AppendLe<uint16_t>(out, 2);  // longs per entry
  out.push_back(0);            // subtype
  out.push_back(kIndexOfChunks);
  AppendLe<uint32_t>(out, static_cast<uint32_t>(entries_.size()));
  AppendLe<uint32_t>(out, chunk_id_);
  AppendLe<uint64_t>(out, base_offset_);
  AppendLe<uint32_t>(out, 0);
  for (const Entry& entry : entries_) {
    AppendLe<uint32_t>(out, entry.offset);
    AppendLe<uint32_t>(out, entry.size);
  }
  // Zero-fills unused room: room for 4 with 1 entry in use gives 64 bytes, the last 24 zero.
  out.resize(AviStdIndex_ChunkSize(room_entries), 0);
  return out;
}

void AviSuperIndex::Add(uint64_t position, uint32_t chunk_size) {
  // After AddDuration(10) and AddDuration(5) this entry carries 15, and the next one starts from
  // zero.
  entries_.push_back({position, chunk_size, pending_duration_});
  pending_duration_ = 0;
}

Bytes AviSuperIndex::ToStrlChunk(uint32_t room_entries) const {
  Bytes out;
  out.reserve(AviSuperIndex_ChunkSize(room_entries));
  AppendChunkHeader(out, fourcc::kIndx,
                    static_cast<uint32_t>(AviSuperIndex_ChunkSize(room_entries) - kChunkHeaderSize));
  AppendLe<uint16_t>(out, 4);  // longs per entry
  out.push_back(0);            // subtype
  out.push_back(kIndexOfIndexes);
  AppendLe<uint32_t>(out, static_cast<uint32_t>(entries_.size()));
  AppendLe<uint32_t>(out, chunk_id_);
  for (int i = 0; i < 3; ++i) AppendLe<uint32_t>(out, 0);
  for (const Entry& entry : entries_) {
    AppendLe<uint64_t>(out, entry.position);
    AppendLe<uint32_t>(out, entry.size);
    AppendLe<uint32_t>(out, entry.duration);
  }
  // A room below count() would cut entries off here while the header still counted them.
  out.resize(AviSuperIndex_ChunkSize(room_entries), 0);
  return out;
}

}  // namespace qva::avi

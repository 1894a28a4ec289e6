// The OpenDML indexes of one stream: the standard index (index of chunks) that lists a stream's data chunks as
// offsets from a base position, and the super index (index of indexes) in the stream's 'strl' that lists the
// standard index chunks written into 'movi'. Both are built in memory and serialised whole.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "util/byte_order.h"

namespace qva::avi {

inline constexpr uint32_t kOdmlIndexHeaderSize = 32;  // chunk header and index header of both kinds
inline constexpr uint32_t kStdIndexEntrySize = 8;
inline constexpr uint32_t kSuperIndexEntrySize = 16;
// Size word bit of a standard-index entry whose chunk is not a key frame.
inline constexpr uint32_t kStdIndexDeltaFrame = 0x80000000;

constexpr uint64_t AviStdIndex_ChunkSize(uint64_t entries) { return kOdmlIndexHeaderSize + 8 * entries; }
constexpr uint64_t AviSuperIndex_ChunkSize(uint64_t entries) { return kOdmlIndexHeaderSize + 16 * entries; }

class AviStdIndex {
 public:
  explicit AviStdIndex(uint32_t chunk_id) : chunk_id_(chunk_id) {}

  size_t count() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Whether a chunk whose data starts at `data_position` can be listed: its offset from the base that the index has
  // (or would take from `movi_start`) must fit 32 bits. The size word keeps 31 bits.
  bool Fits(uint64_t movi_start, uint64_t data_position, uint32_t size) const;
  // Lists a chunk; the first entry fixes the base at the movi list that holds it. Fits() must have said yes.
  void Add(uint64_t movi_start, uint64_t data_position, uint32_t size, bool key);
  // Makes room for one more entry ahead of the chunk it will list, growing geometrically up to `limit` entries.
  void ReserveOne(size_t limit) {
    if (entries_.size() == entries_.capacity())
      entries_.reserve(std::max(entries_.size() + 1, std::min(limit, std::max<size_t>(1024, 2 * entries_.capacity()))));
  }
  void Clear() { entries_.clear(); }

  // As an 'ixNN' chunk inside 'movi': exactly the entries in use.
  Bytes ToChunk(uint32_t code) const;
  // As the 'indx' chunk of a 'strl': room for `room_entries` entries (at least count()), the rest zero.
  Bytes ToStrlChunk(uint32_t room_entries) const;

 private:
  struct Entry {
    uint32_t offset;
    uint32_t size;
  };
  Bytes Serialise(uint32_t code, uint32_t room_entries) const;

  uint32_t chunk_id_;
  uint64_t base_offset_ = 0;  // data position of the movi list's first chunk: list position + 20
  std::vector<Entry> entries_;
};

class AviSuperIndex {
 public:
  explicit AviSuperIndex(uint32_t chunk_id) : chunk_id_(chunk_id) {}

  size_t count() const { return entries_.size(); }
  // Ticks of the chunks listed since the last entry, which the next entry will carry.
  uint32_t pending_duration() const { return pending_duration_; }
  void AddDuration(uint32_t ticks) { pending_duration_ += ticks; }
  void SetPendingDuration(uint32_t ticks) { pending_duration_ = ticks; }
  // Lists a standard index chunk with the pending duration.
  void Add(uint64_t position, uint32_t chunk_size);

  // As the 'indx' chunk of a 'strl', room for `room_entries` entries (at least count()).
  Bytes ToStrlChunk(uint32_t room_entries) const;

 private:
  struct Entry {
    uint64_t position;
    uint32_t size;
    uint32_t duration;
  };

  uint32_t chunk_id_;
  uint32_t pending_duration_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace qva::avi

// An arena sub-allocator over a caller's memory. The block table lies at the start of the arena and grows upward;
// blocks are placed from the top of the arena downward, each followed by `header` reserved bytes. Freed blocks
// leave tombstones (offset 0) in the table until they fall off its end or the table is compacted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/pool_handle.h"

namespace qva {

struct UtilPool {
  uint8_t* base = nullptr;
  uint32_t arena_size = 0;
  uint8_t alignment = 1;     // of block sizes and of the free area
  uint8_t header = 0;        // bytes reserved behind every block, a multiple of the alignment
  uint32_t entry_count = 0;  // tombstones included
  uint32_t hole_bytes = 0;   // bytes in gaps between live blocks
  uint32_t tombstone_count = 0;
};

// One table entry, as it is stored at the start of the arena (8 bytes, little-endian words).
struct PoolEntry {
  uint32_t offset = 0;  // 0: a tombstone
  uint32_t size = 0;
};
inline constexpr uint32_t kPoolEntryBytes = 8;
// More tombstones than this make a free compact the table.
inline constexpr uint32_t kPoolMaxTombstones = 2048;

}  // namespace qva

// Makes `pool` manage `size` bytes at `base`; alignment is a power of two (1 to 128). -2 for bad arguments.
[[nodiscard]] int32_t utilPoolInit(qva::UtilPool* pool, void* base, uint32_t size, uint8_t alignment, uint8_t header);
// Null for a null pool, size 0, or no room. The block is not cleared (utilMemAlloc clears it).
[[nodiscard]] void* utilPoolAlloc(PoolHandle pool, size_t size);
// Null arguments and unknown pointers are ignored.
void utilPoolFree(PoolHandle pool, void* pointer);
// Moves the live entries down over the tombstones, keeping their order.
void utilPoolCompact(PoolHandle pool);

// The table's entries, for inspection.
[[nodiscard]] qva::PoolEntry utilPoolEntry(const qva::UtilPool* pool, uint32_t index);

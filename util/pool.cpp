#include "util/pool.h"

#include <bit>

#include "util/byte_order.h"
#include "util/status.h"

using qva::PoolEntry;
using qva::UtilPool;

namespace {

uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  return static_cast<uint32_t>((value + alignment - 1) & ~uint64_t{alignment - 1});
}
uint32_t AlignDown(uint32_t value, uint32_t alignment) { return value & ~(alignment - 1); }

PoolEntry Load(const UtilPool& pool, uint32_t index) {
  const uint8_t* at = pool.base + uint64_t{index} * qva::kPoolEntryBytes;
  return {qva::LoadLe<uint32_t>(at), qva::LoadLe<uint32_t>(at + 4)};
}

void Store(UtilPool& pool, uint32_t index, PoolEntry entry) {
  uint8_t* at = pool.base + uint64_t{index} * qva::kPoolEntryBytes;
  qva::StoreLe<uint32_t>(at, entry.offset);
  qva::StoreLe<uint32_t>(at + 4, entry.size);
}

uint32_t BlockEnd(const UtilPool& pool, PoolEntry entry) { return entry.offset + entry.size + pool.header; }
uint32_t Top(const UtilPool& pool) { return AlignDown(pool.arena_size, pool.alignment); }

// The lowest offset a new block may take: behind the table, with room for the entry it will add.
uint64_t LowLimit(const UtilPool& pool) {
  return AlignUp(uint64_t{pool.entry_count + 1} * qva::kPoolEntryBytes, pool.alignment);
}

// The gaps between live blocks (and above the highest), recounted over live entries only.
uint32_t CountHoles(const UtilPool& pool) {
  uint32_t upper = Top(pool), holes = 0;
  bool any = false;
  for (uint32_t i = 0; i < pool.entry_count; ++i) {
    PoolEntry entry = Load(pool, i);
    if (entry.offset == 0) continue;
    holes += upper - BlockEnd(pool, entry);
    upper = entry.offset;
    any = true;
  }
  return any ? holes : 0;
}

// The offset for a block needing `need` bytes with its header, or 0 when none fits.
uint32_t FindGap(const UtilPool& pool, uint32_t need) {
  uint64_t low = LowLimit(pool);
  uint32_t upper = Top(pool);
  if (pool.hole_bytes >= need) {
    for (uint32_t i = 0; i < pool.entry_count; ++i) {
      PoolEntry entry = Load(pool, i);
      if (entry.offset == 0) continue;
      if (upper - BlockEnd(pool, entry) >= need) return upper - need;
      upper = entry.offset;
    }
  } else {
    for (uint32_t i = pool.entry_count; i-- > 0;) {
      PoolEntry entry = Load(pool, i);
      if (entry.offset == 0) continue;
      upper = entry.offset;
      break;
    }
  }
  if (upper < low || upper - low < need) return 0;
  return upper - need;
}

// Where an entry for `offset` goes so that live entries stay in descending order.
uint32_t InsertIndex(const UtilPool& pool, uint32_t offset) {
  for (uint32_t i = 0; i < pool.entry_count; ++i) {
    PoolEntry entry = Load(pool, i);
    if (entry.offset != 0 && entry.offset < offset) return i;
  }
  return pool.entry_count;
}

}  // namespace

int32_t utilPoolInit(UtilPool* pool, void* base, uint32_t size, uint8_t alignment, uint8_t header) {
  if (!pool || !base || alignment == 0 || alignment > 128 || !std::has_single_bit(alignment))
    return qva::status::kBadArgument;
  uint32_t aligned_header = AlignUp(header, alignment);
  if (aligned_header > 255) return qva::status::kBadArgument;
  *pool = UtilPool{.base = static_cast<uint8_t*>(base),
                   .arena_size = size,
                   .alignment = alignment,
                   .header = static_cast<uint8_t>(aligned_header)};
  return qva::status::kOk;
}

PoolEntry utilPoolEntry(const UtilPool* pool, uint32_t index) {
  return pool && index < pool->entry_count ? Load(*pool, index) : PoolEntry{};
}

void utilPoolCompact(PoolHandle pool) {
  if (!pool) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < pool->entry_count; ++i) {
    PoolEntry entry = Load(*pool, i);
    if (entry.offset != 0) Store(*pool, kept++, entry);
  }
  pool->entry_count = kept;
  pool->tombstone_count = 0;
}

void* utilPoolAlloc(PoolHandle pool, size_t size) {
  if (!pool || size == 0 || size > UINT32_MAX / 2) return nullptr;
  uint32_t aligned = AlignUp(size, pool->alignment);
  uint32_t need = aligned + pool->header;
  uint32_t offset = FindGap(*pool, need);
  if (offset == 0 && pool->tombstone_count > 0) {
    utilPoolCompact(pool);
    offset = FindGap(*pool, need);
  }
  if (offset == 0) return nullptr;
  uint32_t index = InsertIndex(*pool, offset);
  for (uint32_t i = pool->entry_count; i > index; --i) Store(*pool, i, Load(*pool, i - 1));
  Store(*pool, index, {offset, aligned});
  ++pool->entry_count;
  pool->hole_bytes = CountHoles(*pool);
  return pool->base + offset;
}

void utilPoolFree(PoolHandle pool, void* pointer) {
  if (!pool || !pointer) return;
  auto* at = static_cast<uint8_t*>(pointer);
  if (at <= pool->base || at >= pool->base + pool->arena_size) return;
  auto offset = static_cast<uint32_t>(at - pool->base);
  uint32_t index = 0;
  while (index < pool->entry_count && Load(*pool, index).offset != offset) ++index;
  if (index == pool->entry_count) return;
  Store(*pool, index, {});
  ++pool->tombstone_count;
  while (pool->entry_count > 0 && Load(*pool, pool->entry_count - 1).offset == 0) {
    --pool->entry_count;
    --pool->tombstone_count;
  }
  if (pool->tombstone_count > qva::kPoolMaxTombstones) utilPoolCompact(pool);
  pool->hole_bytes = CountHoles(*pool);
}

/*
 * Keeps unread bytes in one circular area described by a read position and a fill count; the write
 * position is derived from both. Writing goes through Reserve, which grows the area if needed and
 * hands out up to two pieces, and Commit, which makes them count. Reading copies or exposes the
 * oldest bytes, and Skip drops them.
 */
#include "util/ring_buf.h"

#include <algorithm>
#include <cstring>

#include "util/memory.h"
#include "util/status.h"

namespace qva {

RingBuf::RingBuf(size_t capacity) { area_.resize(capacity); }

bool RingBuf::Grow(size_t needed) {
  // At least doubling keeps repeated small writes from moving the held bytes each time: a full
  // area of 4096 asked for 4097 becomes 8192.
  size_t capacity = std::max<size_t>({needed, area_.size() * 2, 4096});
  std::vector<uint8_t> larger;
  try {
    larger.resize(capacity);
  } catch (...) {
    return false;
  }
  // The held bytes move to the start of the new area, in read order.
  size_t first = std::min(fill_, area_.size() - read_);
  // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
  if (first) std::memcpy(larger.data(), area_.data() + read_, first);
  if (fill_ > first) std::memcpy(larger.data() + first, area_.data(), fill_ - first);
  area_.swap(larger);
  read_ = 0;
  return true;
}

bool RingBuf::Reserve(size_t n, ByteRoom* room) {
  *room = {};
  if (n == 0) return true;
  if (n > area_.size() - fill_ && !Grow(fill_ + n)) return false;
  // With an area of 8, read_ 2 and fill_ 3, five new bytes start at 5: three go there and two at
  // the start.
  size_t at = (read_ + fill_) % area_.size();
  size_t first = std::min(n, area_.size() - at);
  room->first = {area_.data() + at, first};
  room->second = {area_.data(), n - first};
  return true;
}

bool RingBuf::Write(const uint8_t* bytes, size_t n) {
  ByteRoom room;
  if (!Reserve(n, &room)) return false;
  RoomWriter(room).Put(bytes, n);
  Commit(n);
  return true;
}

std::span<const uint8_t> RingBuf::Peek(size_t n, std::vector<uint8_t>& scratch) const {
  n = std::min(n, fill_);
  if (n == 0) return {};
  size_t first = std::min(n, area_.size() - read_);
  if (first == n) return {area_.data() + read_, n};
  if (scratch.size() < n) scratch.resize(n);
  std::memcpy(scratch.data(), area_.data() + read_, first);
  std::memcpy(scratch.data() + first, area_.data(), n - first);
  return {scratch.data(), n};
}

void RingBuf::Skip(size_t n) {
  n = std::min(n, fill_);
  if (n == 0) return;
  read_ = (read_ + n) % area_.size();
  fill_ -= n;
  // An emptied ring restarts at 0, so the next bytes wrap later.
  if (fill_ == 0) read_ = 0;
}

void RingBuf::Read(uint8_t* destination, size_t n) {
  n = std::min(n, fill_);
  if (n == 0) return;
  size_t first = std::min(n, area_.size() - read_);
  std::memcpy(destination, area_.data() + read_, first);
  if (n > first) std::memcpy(destination + first, area_.data(), n - first);
  Skip(n);
}

}  // namespace qva

qva::RingBuf* RingBuf_Create(size_t capacity, PoolHandle /*ctx*/) {
  try {
    return qva::TryMakeUnique<qva::RingBuf>(capacity).release();
  } catch (...) {
    return nullptr;
  }
}

void RingBuf_Destroy(qva::RingBuf* ring) { std::default_delete<qva::RingBuf>()(ring); }

int32_t RingBuf_Write(qva::RingBuf* ring, const uint8_t* bytes, size_t n) {
  if (!ring || (!bytes && n)) return qva::status::kBadArgument;
  return ring->Write(bytes, n) ? qva::status::kOk : qva::status::kOutOfMemory;
}

int32_t RingBuf_Read(qva::RingBuf* ring, uint8_t* destination, size_t n) {
  // Read would quietly copy fewer bytes, so a short ring is refused here before anything is
  // removed.
  if (!ring || n > ring->Fill() || (!destination && n)) return qva::status::kFailure;
  ring->Read(destination, n);
  return qva::status::kOk;
}

size_t RingBuf_Fill(const qva::RingBuf* ring) { return ring ? ring->Fill() : 0; }

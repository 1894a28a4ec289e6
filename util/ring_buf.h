// A growable circular byte buffer: bytes are written at one end and read, in the same order, from the other. It
// starts empty and doubles when a write does not fit, keeping the held bytes in order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "util/pool_handle.h"

namespace qva {

// Room for bytes that are written in place: `first`, then `second` (often empty).
struct ByteRoom {
  std::span<uint8_t> first;
  std::span<uint8_t> second;
};

// Fills a room from its start, crossing from its first piece to its second.
class RoomWriter {
 public:
  explicit RoomWriter(const ByteRoom& room) : room_(room) {}

  // The caller keeps within the room.
  void Put(const uint8_t* bytes, size_t n) {
    const size_t first = written_ < room_.first.size() ? std::min(n, room_.first.size() - written_) : 0;
    if (first) std::memcpy(room_.first.data() + written_, bytes, first);
    if (n > first) std::memcpy(room_.second.data() + (written_ + first - room_.first.size()), bytes + first, n - first);
    written_ += n;
  }
  size_t written() const { return written_; }

 private:
  ByteRoom room_;
  size_t written_ = 0;
};

class RingBuf {
 public:
  explicit RingBuf(size_t capacity = 0);

  // False (and nothing written) when memory runs out.
  [[nodiscard]] bool Write(const uint8_t* bytes, size_t n);
  // Room for n more bytes at the write side, so that a caller can build them in place; the area grows when they do
  // not fit. The first piece runs towards the end of the area, the second from its start. Nothing counts as
  // written before Commit. False (and no room) when memory runs out.
  [[nodiscard]] bool Reserve(size_t n, ByteRoom* room);
  // Takes the first n bytes of the room the last Reserve gave (n no more than it asked for).
  void Commit(size_t n) { fill_ += std::min(n, area_.size() - fill_); }
  // Copies n bytes from the read side and removes them; the caller asks for no more than Fill().
  void Read(uint8_t* destination, size_t n);
  // The next n bytes (n <= Fill()) in one piece: in place when they do not wrap, else copied into `scratch`.
  // They stay held until Skip(n).
  std::span<const uint8_t> Peek(size_t n, std::vector<uint8_t>& scratch) const;
  void Skip(size_t n);
  void Clear() { read_ = fill_ = 0; }

  size_t Fill() const { return fill_; }
  size_t Capacity() const { return area_.size(); }

 private:
  [[nodiscard]] bool Grow(size_t needed);

  std::vector<uint8_t> area_;
  size_t read_ = 0;  // where the oldest byte is
  size_t fill_ = 0;
};

}  // namespace qva

// The same operations in the layer's naming. RingBuf_Create answers null when memory runs out; a size of 0 is a
// valid, empty ring.
[[nodiscard]] qva::RingBuf* RingBuf_Create(size_t capacity, PoolHandle ctx);
void RingBuf_Destroy(qva::RingBuf* ring);
// 0, or -10 when memory runs out.
[[nodiscard]] int32_t RingBuf_Write(qva::RingBuf* ring, const uint8_t* bytes, size_t n);
// 0, or -1 when fewer than n bytes are held.
[[nodiscard]] int32_t RingBuf_Read(qva::RingBuf* ring, uint8_t* destination, size_t n);
[[nodiscard]] size_t RingBuf_Fill(const qva::RingBuf* ring);

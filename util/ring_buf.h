// A growable circular byte buffer: bytes are written at one end and read, in the same order, from the other. It
// starts empty and doubles when a write does not fit, keeping the held bytes in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "util/pool_handle.h"

namespace qva {

class RingBuf {
 public:
  explicit RingBuf(size_t capacity = 0);

  // False (and nothing written) when memory runs out.
  [[nodiscard]] bool Write(const uint8_t* bytes, size_t n);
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

// The output of the table writers: bytes appended to a caller's buffer of known capacity.
#pragma once

#include <cstdint>

namespace SPL {

struct ByteSink {
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t fill = 0;
  uint32_t pending_bits = 0;

  // Appends size bytes and clears the pending bit count. Refuses (answers 1, appends nothing) when the bytes
  // would not fit; else 0.
  [[nodiscard]] int Append(const uint8_t* data, uint32_t size);
};

}  // namespace SPL

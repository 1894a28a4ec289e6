#include "spl/core/byte_sink.h"

#include <cstring>

namespace SPL {

int ByteSink::Append(const uint8_t* data, uint32_t size) {
  if (size > capacity || fill > capacity - size || (size != 0 && (!buffer || !data))) return 1;
  if (size != 0) std::memcpy(buffer + fill, data, size);
  fill += size;
  pending_bits = 0;
  return 0;
}

}  // namespace SPL

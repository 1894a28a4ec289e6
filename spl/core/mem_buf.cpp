#include "spl/core/mem_buf.h"

#include <cstring>
#include <new>

namespace SPL {

std::unique_ptr<MemBuf> MemBuf::Create(const uint8_t* data, uint32_t size, bool copy) {
  std::unique_ptr<MemBuf> buffer;
  if (copy)
    buffer.reset(new (std::nothrow) IntMemBuf());
  else
    buffer.reset(new (std::nothrow) ExtMemBuf());
  if (buffer) buffer->SetData(data, size);
  return buffer;
}

void IntMemBuf::SetData(const uint8_t* data, uint32_t size) {
  copy_.reset();
  data_ = nullptr;
  size_ = 0;
  if (size == 0 || !data) return;
  copy_.reset(new (std::nothrow) uint8_t[size]);
  if (!copy_) return;
  std::memcpy(copy_.get(), data, size);
  data_ = copy_.get();
  size_ = size;
}

}  // namespace SPL

#include "tests/support/host_stream.h"

#include <algorithm>
#include <cstring>

namespace qva::test {

MemoryHostStream::MemoryHostStream() {
  stream_.transfer = Transfer;
  stream_.message = Message;
  stream_.impl = this;
}

uint32_t MemoryHostStream::Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  auto& self = *static_cast<MemoryHostStream*>(bs->impl);
  uint32_t take = std::min(n, self.transfer_limit_.value_or(n));
  if (self.bytes_.size() < self.position_ + take) self.bytes_.resize(self.position_ + take);
  std::copy_n(data, take, self.bytes_.begin() + ptrdiff_t(self.position_));
  self.position_ += take;
  return take;
}

uint32_t MemoryHostStream::Message(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size) {
  auto& self = *static_cast<MemoryHostStream*>(bs->impl);
  if (self.fail_seeks_ || size != 8 || !data) return 0xFFFFFFFF;
  int64_t value = 0;
  std::memcpy(&value, data, 8);
  if (id == BSMSG_TELL) {
    value = int64_t(self.position_);
  } else if (id == BSMSG_SEEK) {
    int64_t base = arg == 0 ? 0 : arg == 1 ? int64_t(self.position_) : int64_t(self.bytes_.size());
    if (arg > 2 || base + value < 0) return 0xFFFFFFFF;
    self.position_ = uint64_t(base + value);
    value = int64_t(self.position_);
  } else {
    return 0xFFFFFFFF;
  }
  std::memcpy(data, &value, 8);
  return 0;
}

}  // namespace qva::test

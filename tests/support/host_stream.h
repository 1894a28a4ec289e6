// A host output stream (bufstream_tt) over memory, as a host would give the library: it takes bytes at its
// position, seeks and tells through the message slot, and can be told to fail.
#pragma once

#include <cstdint>
#include <optional>

#include "util/bufstream.h"
#include "util/byte_order.h"

namespace qva::test {

class MemoryHostStream {
 public:
  MemoryHostStream();
  MemoryHostStream(const MemoryHostStream&) = delete;
  MemoryHostStream& operator=(const MemoryHostStream&) = delete;

  bufstream_tt* stream() { return &stream_; }
  const Bytes& bytes() const { return bytes_; }

  // From now on each transfer takes at most this many bytes.
  void LimitTransfers(uint32_t bytes) { transfer_limit_ = bytes; }
  // From now on every seek and tell fails.
  void FailSeeks() { fail_seeks_ = true; }

 private:
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n);
  static uint32_t Message(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size);

  bufstream_tt stream_{};
  Bytes bytes_;
  uint64_t position_ = 0;
  std::optional<uint32_t> transfer_limit_;
  bool fail_seeks_ = false;
};

}  // namespace qva::test

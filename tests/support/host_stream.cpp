/*
 * Implements the function slots of bufstream_tt over a byte vector, a file and a locked queue.
 * Each constructor stores the object's address in impl, and the static callbacks cast it back to
 * reach their state, so the object has to stay where it is while its stream is in use. The two
 * outputs share one seek and tell protocol: a 64-bit value goes in through data and the resulting
 * position comes back through it. The input leaves the message slot empty, so the stream's
 * consumer must fill it before Push or Send is called.
 */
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
  // Grows only when the write passes the end; after a seek beyond it, resize fills the gap with
  // zeros, and writes further back overwrite.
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
    // An arg above 2 took the end as its base in the line before, so it is refused here, before
    // the position changes. With position 10, arg 1 and value -4 the new position is 6.
    if (arg > 2 || base + value < 0) return 0xFFFFFFFF;
    self.position_ = uint64_t(base + value);
    value = int64_t(self.position_);
  } else {
    return 0xFFFFFFFF;
  }
  std::memcpy(data, &value, 8);
  return 0;
}

FileHostStream::FileHostStream(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
  stream_.transfer = Transfer;
  stream_.message = Message;
  stream_.impl = this;
}

void FileHostStream::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

uint32_t FileHostStream::Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  return uint32_t(std::fwrite(data, 1, n, static_cast<FileHostStream*>(bs->impl)->file_));
}

uint32_t FileHostStream::Message(bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size) {
  std::FILE* file = static_cast<FileHostStream*>(bs->impl)->file_;
  int64_t position = 0;
  if (!data || size != sizeof position) return 0xFFFFFFFF;
  std::memcpy(&position, data, sizeof position);
  if (id == BSMSG_SEEK) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2 || fseeko(file, position, kWhence[origin]) != 0) return 0xFFFFFFFF;
  } else if (id != BSMSG_TELL) {
    // Other messages are accepted without effect, whereas MemoryHostStream refuses them.
    return 0;
  }
  position = ftello(file);
  std::memcpy(data, &position, sizeof position);
  return 0;
}

QueuedHostInput::QueuedHostInput() {
  stream_.transfer = Transfer;
  stream_.acquire = Acquire;
  stream_.commit = Commit;
  stream_.max_acquire = [](bufstream_tt*) { return uint32_t(1 << 20); };
  stream_.impl = this;
}

bool QueuedHostInput::Push(ByteView bytes, uint32_t id, const void* record, uint32_t size) {
  {
    std::lock_guard guard(lock_);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // Sent after the lock is released: the receiver may call Transfer from within this call, which
  // takes the same non-recursive mutex.
  return stream_.message(&stream_, 0, id, const_cast<void*>(record), size) == 0;
}

uint32_t QueuedHostInput::Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  auto& self = *static_cast<QueuedHostInput*>(bs->impl);
  std::lock_guard guard(self.lock_);
  const auto count = uint32_t(std::min<size_t>(n, self.bytes_.size()));
  std::copy_n(self.bytes_.begin(), count, data);
  self.bytes_.erase(self.bytes_.begin(), self.bytes_.begin() + count);
  // Never waits for more bytes: an empty queue gives 0.
  return count;
}

uint8_t* QueuedHostInput::Acquire(bufstream_tt* bs, uint32_t n) {
  auto& self = *static_cast<QueuedHostInput*>(bs->impl);
  std::lock_guard guard(self.lock_);
  // All or nothing, unlike Transfer, which hands over what there is.
  if (n > self.bytes_.size()) return nullptr;
  // The deque is not contiguous, hence the copy. The bytes stay queued until Commit drops them.
  self.acquired_.assign(self.bytes_.begin(), self.bytes_.begin() + n);
  return self.acquired_.data();
}

uint32_t QueuedHostInput::Commit(bufstream_tt* bs, uint32_t n) {
  auto& self = *static_cast<QueuedHostInput*>(bs->impl);
  std::lock_guard guard(self.lock_);
  const auto count = uint32_t(std::min<size_t>(n, self.bytes_.size()));
  self.bytes_.erase(self.bytes_.begin(), self.bytes_.begin() + count);
  return count;
}

}  // namespace qva::test

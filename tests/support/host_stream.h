// Host streams (bufstream_tt) as a host would give them to the library: outputs over memory or a file that
// take bytes at their position and seek and tell through the message slot, and an input fed from a thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// An output over a file that it creates; seeks and tells go to the file.
class FileHostStream {
 public:
  explicit FileHostStream(const std::string& path);
  ~FileHostStream() { Close(); }
  FileHostStream(const FileHostStream&) = delete;
  FileHostStream& operator=(const FileHostStream&) = delete;

  bufstream_tt* stream() { return &stream_; }
  bool is_open() const { return file_ != nullptr; }
  // Flushes and closes the file, so that it can be read.
  void Close();

 private:
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n);
  static uint32_t Message(bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size);

  bufstream_tt stream_{};
  std::FILE* file_ = nullptr;
};

// An input whose bytes a feeding thread pushes while the library's thread takes them, by transfer or (text
// subtitles) by acquire and commit.
class QueuedHostInput {
 public:
  QueuedHostInput();
  QueuedHostInput(const QueuedHostInput&) = delete;
  QueuedHostInput& operator=(const QueuedHostInput&) = delete;

  bufstream_tt* stream() { return &stream_; }
  // Queues the bytes, then sends the message that announces them; true when the library accepts it.
  bool Push(ByteView bytes, uint32_t id, const void* record, uint32_t size);
  // Sends a message without bytes (BSMSG_END_OF_STREAM); true when the library accepts it.
  bool Send(uint32_t id) { return stream_.message(&stream_, 0, id, nullptr, 0) == 0; }

 private:
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n);
  static uint8_t* Acquire(bufstream_tt* bs, uint32_t n);
  static uint32_t Commit(bufstream_tt* bs, uint32_t n);

  bufstream_tt stream_{};
  std::mutex lock_;
  std::deque<uint8_t> bytes_;
  std::vector<uint8_t> acquired_;  // a copy of the first bytes, valid until the next acquire
};

}  // namespace qva::test

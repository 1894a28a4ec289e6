// The output of the AVI writers: a file or a host output stream behind an IoStream, written at explicit byte
// positions. Consecutive small writes are gathered and handed to the stream in large pieces; a seek is made only
// when the position changes. The first failed or short write makes this and every later call fail with its code.
#pragma once

#include <cstdint>

#include "util/byte_order.h"
#include "util/io_stream.h"

namespace qva::avi {

class AviRiffWriter {
 public:
  AviRiffWriter() = default;
  AviRiffWriter(const AviRiffWriter&) = delete;
  AviRiffWriter& operator=(const AviRiffWriter&) = delete;
  ~AviRiffWriter();

  // Takes the stream, which is open for writing, holds `end` bytes and stands at `position`.
  void Attach(IoStream* stream, bool host, uint64_t end, uint64_t position);
  bool attached() const { return stream_ != nullptr; }
  bool host() const { return host_; }
  // One past the last byte written (or present when the output was opened).
  uint64_t end() const { return end_; }

  // Writes at `position`, which is at most end(): the writers never leave a hole.
  [[nodiscard]] int32_t WriteAt(uint64_t position, ByteView bytes);
  [[nodiscard]] int32_t WriteZerosAt(uint64_t position, uint64_t count);
  // Hands every gathered byte to the stream.
  [[nodiscard]] int32_t Flush();
  // Flushes, closes and frees the stream; the first failure is returned, the stream is released whatever happens.
  [[nodiscard]] int32_t Close();

 private:
  [[nodiscard]] int32_t WriteThrough(uint64_t position, ByteView bytes);
  // Hands the gathered bytes up to the last page edge to the stream, keeping the rest.
  [[nodiscard]] int32_t FlushToPage();

  IoStream* stream_ = nullptr;
  bool host_ = false;
  uint64_t end_ = 0;
  uint64_t stream_position_ = 0;  // where the stream stands
  Bytes pending_;                 // gathered bytes, to go at pending_at_
  uint64_t pending_at_ = 0;
  int32_t failure_ = 0;  // sticky
};

}  // namespace qva::avi

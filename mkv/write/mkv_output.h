// The Matroska writer's output: an IoStream over a file or a host stream, written in whole elements and patched
// in place. Every write must be taken whole and every seek must land where asked, or the call fails.
#pragma once

#include <cstdint>
#include <memory>

#include "util/bufstream.h"
#include "util/byte_order.h"
#include "util/io_stream.h"

namespace qva::mkv {

class MkvOutput {
 public:
  MkvOutput() = default;
  ~MkvOutput() { (void)Close(); }
  MkvOutput(const MkvOutput&) = delete;
  MkvOutput& operator=(const MkvOutput&) = delete;

  // Creates (or truncates) a file, or attaches to a host stream. The stream layer's code on failure.
  [[nodiscard]] int32_t CreateFile(const char16_t* name);
  [[nodiscard]] int32_t Attach(bufstream_tt* host);
  bool is_open() const { return stream_ != nullptr; }

  // Appends at the end of what was written. 0; the stream's code, or -5 for a short write.
  [[nodiscard]] int32_t Write(ByteView bytes);
  // Rewrites bytes already written, then returns to the end. -7 when a seek does not land where asked.
  [[nodiscard]] int32_t Patch(uint64_t position, ByteView bytes);
  uint64_t position() const { return position_; }

  // Closes and frees the stream; the first failure.
  int32_t Close();

 private:
  [[nodiscard]] int32_t SeekTo(uint64_t position);

  IoStream* stream_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace qva::mkv

// The AVI reader's input: positioned, exact reads over a file stream of known size. A read that would pass the end
// of the file fails without touching the destination, so a truncated file never hands out stale bytes. Reads are
// served from a window of the file read ahead in one large piece, so that walking chunk headers and payloads in
// file order costs neither a seek nor a small read per chunk; a read too large for the window goes to the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "util/io_stream.h"
#include "util/pool_handle.h"

namespace qva::avi {

// A chunk or list header: code, size and, for 'RIFF', 'LIST' and 'MRIF', the list type.
struct RiffHeader {
  uint64_t position = 0;
  uint32_t code = 0;
  uint32_t size = 0;
  uint32_t list_type = 0;  // 0 when the header is a plain chunk or the file ends after 8 bytes
  bool IsList(uint32_t type) const;
  // Position after the chunk and its pad byte.
  uint64_t End() const { return position + 8 + size + (size & 1); }
};

class AviByteSource {
 public:
  AviByteSource() = default;
  AviByteSource(const AviByteSource&) = delete;
  AviByteSource& operator=(const AviByteSource&) = delete;
  ~AviByteSource();

  // 0, or -3 when the file cannot be opened.
  [[nodiscard]] int32_t Open(const char16_t* name, PoolHandle pool);
  void Close();
  bool is_open() const { return stream_ != nullptr; }
  uint64_t size() const { return size_; }
  // Where the last read ended, as a caller walking the file sees it (the read-ahead window aside).
  uint64_t position() const { return read_end_; }

  // Reads all of `out` at `position`; QVA_ERR_FILE_CORRUPT when the file ends first or the stream fails.
  // `mode` is handed to the stream when it is read for this call alone: 0 for block payloads, 1 for everything
  // else (the window is read ahead with 1).
  [[nodiscard]] int32_t ReadAt(uint64_t position, std::span<uint8_t> out, uint32_t mode = 1);
  // The chunk or list header at `position`; empty when fewer than 8 bytes remain.
  std::optional<RiffHeader> HeaderAt(uint64_t position);

 private:
  [[nodiscard]] int32_t ReadThrough(uint64_t position, std::span<uint8_t> out, uint32_t mode);
  // Reads the window anew from `position` on.
  [[nodiscard]] int32_t Fill(uint64_t position);

  IoStream* stream_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // where the stream stands
  uint64_t read_end_ = 0;  // after the bytes of the last read
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;
  size_t window_size_ = 0;  // bytes of window_ that hold the file from window_start_ on
};

}  // namespace qva::avi

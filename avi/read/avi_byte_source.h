// The AVI reader's input: positioned, exact reads over a file stream of known size. A read that would pass the end
// of the file fails without touching the destination, so a truncated file never hands out stale bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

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
  uint64_t position() const { return position_; }

  // Reads all of `out` at `position`; QVA_ERR_FILE_CORRUPT when the file ends first or the stream fails.
  // `mode` is handed to the stream: 0 for block payloads, 1 for everything else.
  [[nodiscard]] int32_t ReadAt(uint64_t position, std::span<uint8_t> out, uint32_t mode = 1);
  // The chunk or list header at `position`; empty when fewer than 8 bytes remain.
  std::optional<RiffHeader> HeaderAt(uint64_t position);

 private:
  IoStream* stream_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace qva::avi

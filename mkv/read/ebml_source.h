// A buffered, bounded reader of EBML over the module layer's input stream: element headers, values and raw bytes,
// at positions that the caller chooses. Reads never go past the end of the file; a short read is kTruncated.
// Headers and small values come from a buffer; larger payloads go from the stream straight into the caller's
// memory, and the stream is moved only where it does not already stand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/byte_order.h"
#include "util/io_stream.h"

namespace qva::mkv {

// Results of the reading primitives, beside 0 and the stream's own codes.
inline constexpr int32_t kEbmlBadValue = -2;   // an integer above 8 bytes, a float not 0, 4 or 8 bytes
inline constexpr int32_t kEbmlTruncated = -4;  // fewer bytes than asked before the end of the file

// An all-ones size: the element lasts until an element of its level or above begins.
inline constexpr uint64_t kUnknownSize = ~uint64_t{0};

struct ElementHeader {
  uint32_t id = 0;
  uint64_t position = 0;       // of the id
  uint64_t data_position = 0;  // after the size
  uint64_t size = 0;           // kUnknownSize when all value bits were set
  bool unknown() const { return size == kUnknownSize; }
  uint64_t end() const { return data_position + size; }
};

class EbmlSource {
 public:
  explicit EbmlSource(IoStream* stream = nullptr) : stream_(stream) {}
  // Learns the file size; 0 or the stream's code.
  [[nodiscard]] int32_t Attach(IoStream* stream);

  IoStream* stream() const { return stream_; }
  uint64_t file_size() const { return file_size_; }
  uint64_t position() const { return position_; }
  void Seek(uint64_t position) { position_ = position; }
  bool AtEnd() const { return position_ >= file_size_; }

  // Reads exactly `count` bytes at the position into `out` and advances; kEbmlTruncated past the end of the file.
  [[nodiscard]] int32_t Read(uint8_t* out, size_t count);
  [[nodiscard]] int32_t ReadByte(uint8_t& out) { return Read(&out, 1); }

  // An EBML variable-length integer (RFC 8794 4): marker kept for ids, removed for sizes. `length` gets 1 to 8.
  [[nodiscard]] int32_t ReadVint(uint64_t& value, bool keep_marker, uint32_t* length = nullptr);
  // A signed vint of an EBML lace: the marker-free value minus its bias.
  [[nodiscard]] int32_t ReadSignedVint(int64_t& value, uint32_t* length = nullptr);
  // Id and size at the position. An id longer than 4 bytes or a zero id is kEbmlBadValue.
  [[nodiscard]] int32_t ReadHeader(ElementHeader& header);

  // Values of `size` bytes at the position.
  [[nodiscard]] int32_t ReadUint(uint64_t size, uint64_t& value);
  [[nodiscard]] int32_t ReadSint(uint64_t size, int64_t& value);
  [[nodiscard]] int32_t ReadFloat(uint64_t size, double& value);
  // Text of at most `limit` bytes (longer ones are cut; the rest is not read), up to its first zero byte.
  [[nodiscard]] int32_t ReadString(uint64_t size, std::string& value, size_t limit = kStringLimit);
  // A UTF-8 string element: at most its first kUtf8Limit bytes, cut back to a whole character; the rest is not
  // read. Up to its first zero byte.
  [[nodiscard]] int32_t ReadUtf8(uint64_t size, std::string& value);
  // Binary data; kEbmlBadValue when it is larger than `limit`.
  [[nodiscard]] int32_t ReadBytes(uint64_t size, Bytes& value, size_t limit);

  static constexpr size_t kStringLimit = 1 << 16;
  // Titles, names and tag texts are shown, not parsed: a few lines of text are kept.
  static constexpr size_t kUtf8Limit = 2000;

 private:
  [[nodiscard]] int32_t Fill(size_t wanted);
  // Moves the stream to `position` unless it stands there.
  [[nodiscard]] int32_t MoveStream(uint64_t position);
  // Reads `count` bytes from where the stream stands; `got` tells how many came.
  [[nodiscard]] int32_t ReadStream(uint8_t* out, size_t count, size_t& got);

  IoStream* stream_ = nullptr;
  uint64_t file_size_ = 0;
  uint64_t position_ = 0;
  // buffer_length_ bytes of the file from buffer_start_, in a buffer allocated once.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_length_ = 0;
  uint64_t buffer_start_ = 0;
  uint64_t stream_position_ = ~uint64_t{0};  // all ones when not known
  bool after_direct_read_ = false;           // the last read went past the buffer
};

// The elements between `start` and `end` one after the other: for each header, `visit(header)` runs with the source
// at the element's data and returns 0 to go on; the next element is read behind it. Sizes are clamped to `end`;
// an element of unknown size is bounded by `end` and its data is left to `visit`. The walk always advances.
template <class Visit>
[[nodiscard]] int32_t EbmlForEachChild(EbmlSource& source, uint64_t start, uint64_t end, Visit&& visit) {
  uint64_t at = start;
  while (at < end) {
    source.Seek(at);
    ElementHeader header;
    if (int32_t result = source.ReadHeader(header); result != 0) return result;
    if (header.data_position > end) return kEbmlTruncated;
    if (header.unknown() || header.size > end - header.data_position) header.size = end - header.data_position;
    if (int32_t result = visit(header); result != 0) return result;
    at = header.end();
  }
  return 0;
}

}  // namespace qva::mkv

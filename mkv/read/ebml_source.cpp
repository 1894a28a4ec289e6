/*
 * Serves EBML reads from a cursor, position_, kept apart from where the stream itself stands,
 * stream_position_. Headers and values all go through Read, which copies what the buffer holds,
 * then either refills it with Fill or has ReadStream write a large remainder into the caller's
 * memory. Attach has to succeed first: until it learns the file size, any read of a byte or more
 * reports truncation. A failed read can leave the cursor partly advanced, so Seek must set it
 * again before a retry.
 */
#include "mkv/read/ebml_source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "mkv/ebml/ebml_coding.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// A jump, or a header after a payload read straight into its destination, reads a small piece: the next element
// is likely another payload. Sequential reading of small elements refills in large pieces. (Measured on ten
// minutes of 720p H.264 with AC-3, ours and mkvmerge's: the fastest of the sizes tried.)
constexpr size_t kSmallFill = 16 << 10;
constexpr size_t kLargeFill = 256 << 10;
// What the buffer does not hold of a read of this many bytes or more goes straight into the caller's memory.
constexpr size_t kDirectRead = kSmallFill;

}  // namespace

int32_t EbmlSource::Attach(IoStream* stream) {
  stream_ = stream;
  buffer_length_ = 0;
  buffer_start_ = 0;
  position_ = 0;
  // The seek below leaves the stream at the end of the file; an unknown place forces the first
  // read to seek.
  stream_position_ = ~uint64_t{0};
  after_direct_read_ = false;
  int64_t end = 0;
  if (int32_t result = IoStream_Seek(stream, 0, 2, &end); result != 0) return result;
  file_size_ = end < 0 ? 0 : uint64_t(end);
  return 0;
}

int32_t EbmlSource::MoveStream(uint64_t position) {
  if (stream_position_ == position) return 0;
  int64_t reached = 0;
  if (int32_t result = IoStream_Seek(stream_, int64_t(position), 0, &reached); result != 0) {
    stream_position_ = ~uint64_t{0};
    return result;
  }
  stream_position_ = position;
  return 0;
}

int32_t EbmlSource::ReadStream(uint8_t* out, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    uint32_t done = 0;
    uint32_t piece = uint32_t(std::min<size_t>(count - got, 1u << 30));
    int32_t result = IoStream_Read(stream_, out + got, piece, &done, 0);
    got += done;
    // Bytes that arrive together with an error are kept, and the loop asks again if more are
    // needed. Nothing with result 0 is the end of the stream, which the caller sees as got <
    // count.
    if (done == 0) {
      if (result == 0) break;
      stream_position_ = ~uint64_t{0};
      return result;
    }
  }
  stream_position_ += got;
  return 0;
}

int32_t EbmlSource::Fill(size_t wanted) {
  // Once the buffer is used up, the cursor meets the stream, which stands just behind the buffered
  // bytes. A direct read ends with the two equal as well, hence the flag.
  bool sequential = position_ == stream_position_ && !after_direct_read_;
  // Read passes less than kDirectRead here, so the amount never exceeds the kLargeFill bytes
  // allocated below.
  size_t amount = std::max(wanted, sequential ? kLargeFill : kSmallFill);
  amount = size_t(std::min<uint64_t>(amount, file_size_ - std::min(file_size_, position_)));
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kLargeFill);
  buffer_start_ = position_;
  buffer_length_ = 0;
  after_direct_read_ = false;
  if (amount == 0) return 0;
  if (int32_t result = MoveStream(position_); result != 0) return result;
  return ReadStream(buffer_.get(), amount, buffer_length_);
}

int32_t EbmlSource::Read(uint8_t* out, size_t count) {
  if (count == 0) return 0;
  if (position_ > file_size_ || count > file_size_ - position_) return kEbmlTruncated;
  while (count > 0) {
    if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_length_) {
      size_t offset = size_t(position_ - buffer_start_);
      size_t piece = std::min(count, buffer_length_ - offset);
      std::memcpy(out, buffer_.get() + offset, piece);
      out += piece;
      count -= piece;
      position_ += piece;
      continue;
    }
    // With 1000 bytes buffered, a read of 40000 copies those first and takes the other 39000
    // directly.
    if (count >= kDirectRead) {
      if (int32_t result = MoveStream(position_); result != 0) return result;
      size_t got = 0;
      int32_t result = ReadStream(out, count, got);
      position_ += got;
      after_direct_read_ = true;
      if (result != 0) return result;
      return got == count ? 0 : kEbmlTruncated;
    }
    if (int32_t result = Fill(count); result != 0) return result;
    // The stream ended before the size learnt by Attach; without this check the loop would refill
    // forever.
    if (buffer_length_ == 0) return kEbmlTruncated;
  }
  return 0;
}

int32_t EbmlSource::ReadVint(uint64_t& value, bool keep_marker, uint32_t* length) {
  uint8_t bytes[kMaxVintLength];
  if (int32_t result = ReadByte(bytes[0]); result != 0) return result;
  const uint32_t n = Ebml_VintLengthOf(bytes[0]);
  if (n == 0) return kEbmlBadValue;  // more than 8 bytes: not used by Matroska
  if (int32_t result = Read(bytes + 1, n - 1); result != 0) return result;
  (void)Ebml_DecodeVint(ByteView(bytes, n), value, keep_marker);
  if (length) *length = n;
  return 0;
}

int32_t EbmlSource::ReadSignedVint(int64_t& value, uint32_t* length) {
  uint64_t raw = 0;
  uint32_t n = 0;
  if (int32_t result = ReadVint(raw, false, &n); result != 0) return result;
  if (length) *length = n;
  value = int64_t(raw) - EbmlSignedVintBias(n);
  return 0;
}

int32_t EbmlSource::ReadHeader(ElementHeader& header) {
  header.position = position_;
  uint64_t id = 0;
  uint32_t id_length = 0;
  if (int32_t result = ReadVint(id, true, &id_length); result != 0) return result;
  // Four bytes, marker included, are what the 32-bit header.id can hold.
  if (id_length > 4) return kEbmlBadValue;
  uint64_t size = 0;
  uint32_t size_length = 0;
  if (int32_t result = ReadVint(size, false, &size_length); result != 0) return result;
  header.id = uint32_t(id);
  header.data_position = position_;
  // All ones depends on the coded length: the single byte 0xFF gives 127 and means unknown, while
  // 127 coded in two bytes, 0x40 0x7F, is a real size.
  header.size = size == EbmlVintMax(size_length) + 1 ? kUnknownSize : size;
  return 0;
}

int32_t EbmlSource::ReadUint(uint64_t size, uint64_t& value) {
  if (size > 8) return kEbmlBadValue;
  uint8_t bytes[8];
  if (int32_t result = Read(bytes, size_t(size)); result != 0) return result;
  uint64_t v = 0;
  for (uint64_t i = 0; i < size; ++i) v = (v << 8) | bytes[i];
  value = v;
  return 0;
}

int32_t EbmlSource::ReadSint(uint64_t size, int64_t& value) {
  uint64_t raw = 0;
  if (int32_t result = ReadUint(size, raw); result != 0) return result;
  // Extends the sign: the one byte 0xFE gives raw 254, bit 7 is set, and filling the bits above
  // makes it -2. Sizes 0 and 8 are left out because their shifts would be out of range.
  if (size > 0 && size < 8 && (raw >> (8 * size - 1)) & 1) raw |= ~uint64_t{0} << (8 * size);
  value = int64_t(raw);
  return 0;
}

int32_t EbmlSource::ReadFloat(uint64_t size, double& value) {
  if (size != 0 && size != 4 && size != 8) return kEbmlBadValue;
  uint64_t raw = 0;
  if (int32_t result = ReadUint(size, raw); result != 0) return result;
  double v = 0;
  if (size == 4) v = double(std::bit_cast<float>(uint32_t(raw)));
  if (size == 8) v = std::bit_cast<double>(raw);
  if (!std::isfinite(v)) return kEbmlBadValue;
  value = v;
  return 0;
}

int32_t EbmlSource::ReadString(uint64_t size, std::string& value, size_t limit) {
  // The cursor stops after count bytes, so behind a cut string the caller must seek to the
  // element's end, as EbmlForEachChild does.
  size_t count = size_t(std::min<uint64_t>(size, limit));
  value.resize(count);
  if (int32_t result = Read(reinterpret_cast<uint8_t*>(value.data()), count); result != 0) return result;
  if (size_t zero = value.find('\0'); zero != std::string::npos) value.resize(zero);
  return 0;
}

int32_t EbmlSource::ReadUtf8(uint64_t size, std::string& value) {
  if (int32_t result = ReadString(size, value, kUtf8Limit); result != 0) return result;
  if (size <= kUtf8Limit || value.size() < kUtf8Limit) return 0;
  // Cut inside a character: its lead byte and the continuation bytes (10xxxxxx) after it go.
  size_t end = value.size();
  while (end > 0 && (uint8_t(value[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && uint8_t(value[end - 1]) >= 0xC0) {
    const uint8_t lead = uint8_t(value[end - 1]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // If the 2000 bytes end in 0xE2 0x82, the lead asks for 3 bytes and only 2 are there, so 1998
    // remain. A complete last character stays.
    if (value.size() - (end - 1) < length) value.resize(end - 1);
  }
  return 0;
}

int32_t EbmlSource::ReadBytes(uint64_t size, Bytes& value, size_t limit) {
  if (size > limit) return kEbmlBadValue;
  // Read would find this too, but only after resize had allocated memory for a size the file
  // cannot hold.
  if (position_ > file_size_ || size > file_size_ - position_) return kEbmlTruncated;
  value.resize(size_t(size));
  return Read(value.data(), value.size());
}

}  // namespace qva::mkv

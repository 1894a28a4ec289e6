/*
 * Turns positioned reads into stream calls. ReadAt checks the range against the size found by
 * Open, then copies from the window, refills it through Fill, or reads a large block straight into
 * the caller's buffer. Fill and the direct path both go through ReadThrough, which seeks only when
 * position_ differs from the wanted place. HeaderAt builds on ReadAt, so walking headers can move
 * the window too. Until Open has succeeded, a read of one byte or more returns
 * QVA_ERR_FILE_CORRUPT.
 */
#include "avi/read/avi_byte_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "avi/avi_fourcc_table.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {
constexpr int32_t kOpenFailure = -3;
// The read-ahead window; a read of at least kDirectRead bytes that the window does not hold goes to the stream.
constexpr size_t kWindowBytes = 1 << 20;
// A read of 262,143 bytes outside the window refills it, one of 262,144 goes direct. The limit
// must not exceed kWindowBytes, since ReadAt copies the whole request after a single Fill.
constexpr size_t kDirectRead = kWindowBytes / 4;
}  // namespace

bool RiffHeader::IsList(uint32_t type) const {
  return (code == fourcc::kList || code == fourcc::kRiff || code == fourcc::kMrif) && list_type == type;
}

AviByteSource::~AviByteSource() { Close(); }

int32_t AviByteSource::Open(const char16_t* name, PoolHandle pool) {
  Close();
  IoStream* stream = nullptr;
  if (IoStream_Create(&stream, int32_t(IoStreamKind::kFileStream), pool, 0, 0) != status::kOk) return kOpenFailure;
  int64_t end = 0;
  // The seek to the end yields the size; the seek back to the start is what makes position_ = 0
  // true below.
  if (IoStream_Open(stream, name) != status::kOk || IoStream_Seek(stream, 0, 2, &end) != status::kOk || end < 0 ||
      IoStream_Seek(stream, 0, 0, nullptr) != status::kOk) {
    IoStream_Close(stream);
    IoStream_Free(stream);
    return kOpenFailure;
  }
  stream_ = stream;
  size_ = uint64_t(end);
  position_ = 0;
  read_end_ = 0;
  window_size_ = 0;
  return status::kOk;
}

void AviByteSource::Close() {
  if (stream_ == nullptr) return;
  IoStream_Close(stream_);
  IoStream_Free(stream_);
  stream_ = nullptr;
  window_.clear();
  window_.shrink_to_fit();
  window_size_ = 0;
}

int32_t AviByteSource::ReadAt(uint64_t position, std::span<uint8_t> out, uint32_t mode) {
  if (out.empty()) return status::kOk;
  // Subtracting from size_ after the position test avoids the overflow that position + out.size()
  // could have.
  if (stream_ == nullptr || position > size_ || out.size() > size_ - position) return QVA_ERR_FILE_CORRUPT;
  const bool in_window = position >= window_start_ && position - window_start_ + out.size() <= window_size_;
  if (!in_window) {
    if (out.size() >= kDirectRead) {
      const int32_t result = ReadThrough(position, out, mode);
      if (result == status::kOk) read_end_ = position + out.size();
      return result;
    }
    if (const int32_t result = Fill(position); result != status::kOk) return result;
  }
  std::memcpy(out.data(), window_.data() + (position - window_start_), out.size());
  read_end_ = position + out.size();
  return status::kOk;
}

int32_t AviByteSource::Fill(uint64_t position) {
  // The old range is dropped first: a failed read may have overwritten part of the buffer, and a
  // window of size 0 matches no request.
  window_size_ = 0;
  window_.resize(kWindowBytes);
  const size_t count = size_t(std::min<uint64_t>(kWindowBytes, size_ - position));
  if (const int32_t result = ReadThrough(position, std::span(window_).first(count), 1); result != status::kOk)
    return result;
  window_start_ = position;
  window_size_ = count;
  return status::kOk;
}

int32_t AviByteSource::ReadThrough(uint64_t position, std::span<uint8_t> out, uint32_t mode) {
  if (position != position_) {
    if (IoStream_Seek(stream_, int64_t(position), 0, nullptr) != status::kOk) return QVA_ERR_FILE_CORRUPT;
    position_ = position;
  }
  size_t done = 0;
  while (done < out.size()) {
    // The stream takes a 32-bit count, so a request is capped at 1 GiB and the loop fetches the
    // rest.
    const auto want = uint32_t(std::min<size_t>(out.size() - done, 1u << 30));
    uint32_t got = 0;
    // A read that yields no bytes counts as a failure, or the loop would not end.
    if (IoStream_Read(stream_, out.data() + done, want, &got, mode) != status::kOk || got == 0) {
      position_ = UINT64_MAX;  // unknown: seek before the next read
      return QVA_ERR_FILE_CORRUPT;
    }
    done += got;
    position_ += got;
  }
  return status::kOk;
}

std::optional<RiffHeader> AviByteSource::HeaderAt(uint64_t position) {
  if (position > size_ || size_ - position < 8) return std::nullopt;
  std::array<uint8_t, 12> bytes{};
  // With 8 to 11 bytes left in the file a plain header still fits; list_type then stays 0.
  const size_t count = size_ - position >= 12 ? 12 : 8;
  if (ReadAt(position, std::span(bytes).first(count)) != status::kOk) return std::nullopt;
  RiffHeader header{
      .position = position, .code = LoadLe<uint32_t>(bytes.data()), .size = LoadLe<uint32_t>(bytes.data() + 4)};
  if (count == 12 && (header.code == fourcc::kList || header.code == fourcc::kRiff || header.code == fourcc::kMrif))
    header.list_type = LoadLe<uint32_t>(bytes.data() + 8);
  return header;
}

}  // namespace qva::avi

/*
 * Turns writes at explicit positions into few, large stream calls. WriteAt gathers small adjoining
 * pieces in one pending run, which goes out when a write lands elsewhere, a large write arrives or
 * the run reaches its limit. WriteThrough alone seeks and writes, tracking where the stream
 * stands. Bytes still gathered reach the stream only through Flush or Close, so a late failure may
 * first show there.
 */
#include "avi/write/avi_riff_writer.h"

#include <algorithm>
#include <array>

#include "util/status.h"

namespace qva::avi {
namespace {

// Writes of at least this many bytes go to the stream directly; smaller ones are gathered up to kGatherLimit.
constexpr size_t kDirectWrite = 64 * 1024;
constexpr size_t kGatherLimit = 1024 * 1024;
constexpr size_t kPageSize = 4096;

}  // namespace

AviRiffWriter::~AviRiffWriter() {
  // The result is lost here; a caller that must know whether the last bytes arrived calls Close
  // itself.
  if (stream_ != nullptr) (void)Close();
}

void AviRiffWriter::Attach(IoStream* stream, bool host, uint64_t end, uint64_t position) {
  stream_ = stream;
  host_ = host;
  end_ = end;
  stream_position_ = position;
  pending_.clear();
  failure_ = 0;
}

int32_t AviRiffWriter::WriteAt(uint64_t position, ByteView bytes) {
  if (failure_ != 0) return failure_;
  if (stream_ == nullptr) return status::kBadArgument;
  if (position > end_) return failure_ = status::kSeekFailure;
  if (bytes.empty()) return status::kOk;
  const bool follows = !pending_.empty() && position == pending_at_ + pending_.size();
  if (!follows) {
    // The run has a single start position, so it cannot take a distant piece. Flushing first also
    // lets a rewrite of gathered bytes land after them.
    if (const int32_t result = Flush(); result != 0) return result;
  }
  if (bytes.size() >= kDirectWrite) {
    if (const int32_t result = Flush(); result != 0) return result;
    if (const int32_t result = WriteThrough(position, bytes); result != 0) return failure_ = result;
  } else {
    if (pending_.empty()) pending_at_ = position;
    Append(pending_, bytes);
    if (pending_.size() >= kGatherLimit) {
      if (const int32_t result = FlushToPage(); result != 0) return result;
    }
  }
  // Counts gathered bytes too, so the next append passes the position check. Rewriting an earlier
  // header leaves the end unchanged.
  end_ = std::max(end_, position + bytes.size());
  return status::kOk;
}

int32_t AviRiffWriter::WriteZerosAt(uint64_t position, uint64_t count) {
  static constexpr std::array<uint8_t, kDirectWrite> kZeros{};
  while (count > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, kZeros.size()));
    if (const int32_t result = WriteAt(position, ByteView(kZeros.data(), piece)); result != 0) return result;
    position += piece;
    count -= piece;
  }
  return status::kOk;
}

int32_t AviRiffWriter::FlushToPage() {
  // Up to the last page edge: the file then grows by whole pages, which costs the system less than ragged ends.
  const uint64_t edge = (pending_at_ + pending_.size()) & ~uint64_t(kPageSize - 1);
  // With 1048600 bytes pending at 1000, the run ends at 1049600 and the edge is 1048576: 1047576
  // bytes go out and 1024 stay.
  if (edge <= pending_at_) return Flush();
  const size_t head = static_cast<size_t>(edge - pending_at_);
  if (const int32_t result = WriteThrough(pending_at_, ByteView(pending_.data(), head)); result != 0)
    return failure_ = result;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(head));
  pending_at_ = edge;
  return status::kOk;
}

int32_t AviRiffWriter::Flush() {
  if (failure_ != 0) return failure_;
  if (pending_.empty()) return status::kOk;
  const int32_t result = WriteThrough(pending_at_, pending_);
  // Dropped even on failure: the sticky code bars any retry.
  pending_.clear();
  if (result != 0) failure_ = result;
  return result;
}

int32_t AviRiffWriter::WriteThrough(uint64_t position, ByteView bytes) {
  if (position != stream_position_) {
    int64_t reached = 0;
    const int32_t result = IoStream_Seek(stream_, static_cast<int64_t>(position), 0, &reached);
    if (result != 0) return result;
    if (static_cast<uint64_t>(reached) != position) return status::kSeekFailure;
    stream_position_ = position;
  }
  uint32_t done = 0;
  const int32_t result = IoStream_Write(stream_, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
  // A stream without a write routine answers 2; a short write is a failure even when the stream calls it success.
  if (result != 0) return result > 0 ? status::kWriteFailure : result;
  if (done != bytes.size()) return status::kWriteFailure;
  stream_position_ += bytes.size();
  return status::kOk;
}

int32_t AviRiffWriter::Close() {
  if (stream_ == nullptr) return status::kOk;
  const int32_t flushed = Flush();
  const int32_t closed = IoStream_Close(stream_);
  IoStream_FreeWriter(stream_);
  // Makes a second Close, or the destructor after it, do nothing.
  stream_ = nullptr;
  pending_.clear();
  if (flushed != 0) return flushed;
  // A positive close result counts as success, whereas WriteThrough turns a positive write result
  // into a failure.
  return closed > 0 ? status::kOk : closed;
}

}  // namespace qva::avi

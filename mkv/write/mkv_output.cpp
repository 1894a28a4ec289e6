/*
 * Puts one IoStream behind append, in-place patch and close. CreateFile and Attach first drop the
 * stream that is open, then make a writer and bind it to its target; a failure at either step
 * closes it again. The count in position_ ties the rest together: Write advances it, Patch uses it
 * as its bound and as the place to return to, and Close sets it back to zero.
 */
#include "mkv/write/mkv_output.h"

#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr int32_t kFileKind = static_cast<int32_t>(IoStreamKind::kFileStream);
constexpr int32_t kHostKind = static_cast<int32_t>(IoStreamKind::kHostStream);

}  // namespace

int32_t MkvOutput::CreateFile(const char16_t* name) {
  (void)Close();
  if (name == nullptr) return status::kBadArgument;
  int32_t result = IoStream_CreateWriter(&stream_, kFileKind, nullptr);
  if (result == status::kOk) result = IoStream_CreateFile(stream_, name);
  if (result != status::kOk) (void)Close();
  return result;
}

int32_t MkvOutput::Attach(bufstream_tt* host) {
  (void)Close();
  if (host == nullptr) return status::kBadArgument;
  int32_t result = IoStream_CreateWriter(&stream_, kHostKind, nullptr);
  if (result == status::kOk) result = IoStream_SlotAttach(stream_, host);
  if (result != status::kOk) (void)Close();
  return result;
}

int32_t MkvOutput::Write(ByteView bytes) {
  if (stream_ == nullptr) return status::kFailure;
  size_t done_total = 0;
  // An empty view makes no call and succeeds. 2.5 GiB go out as pieces of 1, 1 and 0.5 GiB.
  while (done_total < bytes.size()) {
    // IoStream counts in 32 bits.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done_total, 1u << 30));
    uint32_t done = 0;
    const int32_t result = IoStream_Write(stream_, bytes.data() + done_total, count, &done);
    if (result != status::kOk) return result == status::kNotSupported ? status::kWriteFailure : result;
    if (done != count) return status::kWriteFailure;
    done_total += done;
  }
  // Reached only when each piece was taken whole, so a failed write leaves position_ unchanged.
  position_ += bytes.size();
  return status::kOk;
}

int32_t MkvOutput::SeekTo(uint64_t position) {
  int64_t reached = -1;
  const int32_t result = IoStream_Seek(stream_, static_cast<int64_t>(position), 0, &reached);
  if (result != status::kOk) return result;
  return reached == static_cast<int64_t>(position) ? status::kOk : status::kSeekFailure;
}

int32_t MkvOutput::Patch(uint64_t position, ByteView bytes) {
  // A patch may not extend the output: with position_ at 100, 8 bytes at 92 pass and at 93 fail.
  if (stream_ == nullptr || position + bytes.size() > position_) return status::kFailure;
  const uint64_t end = position_;
  if (const int32_t result = SeekTo(position); result != status::kOk) return result;
  uint32_t done = 0;
  int32_t result = IoStream_Write(stream_, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
  if (result == status::kOk && done != bytes.size()) result = status::kWriteFailure;
  if (result != status::kOk) return result == status::kNotSupported ? status::kWriteFailure : result;
  // Write does not seek, so the stream must be back at the end before the next append.
  return SeekTo(end);
}

int32_t MkvOutput::Close() {
  if (stream_ == nullptr) return status::kOk;
  const int32_t result = IoStream_Close(stream_);
  IoStream_FreeWriter(stream_);
  stream_ = nullptr;
  position_ = 0;
  return result;
}

}  // namespace qva::mkv

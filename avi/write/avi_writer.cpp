#include "avi/write/avi_writer.h"

#include <algorithm>
#include <array>

#include "avi/avi_fourcc_table.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr IoStreamKind kFileKind = IoStreamKind::kFileStream;

// Whether the bytes of `reader` from `from` up to `end` are all zero; false when they cannot be read.
bool OnlyZerosFrom(IoStream* reader, uint64_t from, uint64_t end) {
  int64_t reached = 0;
  if (from >= end) return true;
  if (IoStream_Seek(reader, static_cast<int64_t>(from), 0, &reached) != 0) return false;
  std::array<uint8_t, 65536> buffer;
  for (uint64_t at = from; at < end;) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), end - at));
    uint32_t done = 0;
    if (IoStream_Read(reader, buffer.data(), want, &done, 1) != 0 || done != want) return false;
    if (std::any_of(buffer.begin(), buffer.begin() + want, [](uint8_t byte) { return byte != 0; })) return false;
    at += want;
  }
  return true;
}

}  // namespace

AviWriter::AviWriter(AviWriteVersion version) : version_(version) { audio_interleave_.fill(byte_audio_interleave_); }

int32_t AviWriter::CreateFile(const char16_t* name, PoolHandle ctx) {
  ctx_ = ctx;
  return name == nullptr ? status::kOk : UseFile(name, ctx);
}

int32_t AviWriter::UseFile(const char16_t* name, PoolHandle ctx) {
  IoStream* stream = nullptr;
  if (const int32_t result = IoStream_CreateWriter(&stream, int32_t(kFileKind), ctx); result != 0) return result;
  int32_t result = IoStream_CreateFile(stream, name);
  // The chunk writer gathers small writes into large ones itself.
  if (result == 0) result = IoStream_Unbuffer(stream);
  if (result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  out_.Attach(stream, false, 0, 0);
  return status::kOk;
}

int32_t AviWriter::AttachHost(bufstream_tt* host, PoolHandle ctx) {
  ctx_ = ctx;
  if (host == nullptr) return status::kBadArgument;
  IoStream* stream = nullptr;
  if (const int32_t result = IoStream_CreateWriter(&stream, int32_t(IoStreamKind::kHostStream), ctx); result != 0)
    return result;
  if (const int32_t result = IoStream_Attach(stream, host); result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  out_.Attach(stream, true, 0, 0);
  return status::kOk;
}

int32_t AviWriter::OpenReadWrite(const char16_t* name, PoolHandle ctx) {
  ctx_ = ctx;
  if (name == nullptr) return status::kBadArgument;
  // Walk the top-level RIFFs for a RIFF 'META' before the file is opened for writing.
  IoStream* reader = nullptr;
  if (const int32_t result = IoStream_Create(&reader, int32_t(kFileKind), ctx, 0, 0); result != 0) return result;
  int32_t result = IoStream_Open(reader, name);
  uint64_t size = 0;
  if (result == 0) {
    QueryValue value{.type = uint8_t(QueryValueType::kUInt64), .size = 8};
    result = IoStream_Query(reader, stream_qid::kGetFileSize, &value);
    size = value.data.u64;
  }
  for (uint64_t at = 0; result == 0 && at + kListHeaderSize <= size;) {
    uint8_t header[kListHeaderSize];
    uint32_t done = 0;
    int64_t reached = 0;
    if (IoStream_Seek(reader, static_cast<int64_t>(at), 0, &reached) != 0 ||
        IoStream_Read(reader, header, sizeof header, &done, 1) != 0 || done != sizeof header)
      break;
    const uint64_t next = at + kChunkHeaderSize + LoadLe<uint32_t>(header + 4);
    if (LoadLe<uint32_t>(header + 8) == fourcc::kMeta) {
      meta_pos_ = at;
      meta_region_end_ = std::min(next, size);
      // Zero bytes up to the end are what an earlier, longer RIFF 'META' left: it may be replaced again.
      if (OnlyZerosFrom(reader, meta_region_end_, size)) meta_region_end_ = size;
      break;
    }
    at = next;
  }
  IoStream_Close(reader);
  IoStream_Free(reader);
  if (result != 0) return result;

  IoStream* stream = nullptr;
  if (result = IoStream_CreateWriter(&stream, int32_t(kFileKind), ctx); result != 0) return result;
  if (result = IoStream_SlotOpen(stream, name, 1); result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  // Opening leaves the stream at the start of the file.
  out_.Attach(stream, false, size, 0);
  write_pos_ = size;
  return status::kOk;
}

int32_t AviWriter::Close() { return out_.Close(); }

int32_t AviWriter::AddTitle(int32_t* id) {
  // A title whose blocks have begun is finished first; starting another would write over it.
  if (headers_written_) return status::kFailure;
  title_ = AviWriteTitle();
  ++title_count_;
  write_pos_ = out_.end();
  title_.riff_start = write_pos_;
  unit_ = Unit::kTitle;
  audio_interleave_.fill(byte_audio_interleave_);
  if (id != nullptr) *id = static_cast<int32_t>(title_count_ - 1);
  return status::kOk;
}

int32_t AviWriter::AddStream(int32_t kind, const void* format, int32_t* index) {
  const BlockType type = static_cast<BlockType>(kind);
  if (type != BlockType::kAudio && type != BlockType::kVideo && type != BlockType::kSubtitle) return status::kOk;
  // The header is sized for the streams it was first written with.
  if (unit_ == Unit::kNone || headers_written_) return status::kFailure;
  int32_t within_kind = 0;
  if (const int32_t result = title_.AddStream(type, format, &within_kind); result != 0) return result;
  if (type == BlockType::kAudio) {
    // A frame-wise stream must reach the writer one frame per block.
    audio_interleave_[within_kind].fixed = title_.Find(type, within_kind)->frame_wise ? 1 : 0;
  }
  if (index != nullptr) *index = within_kind;
  return status::kOk;
}

}  // namespace qva::avi

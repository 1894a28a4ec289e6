// Buffered binary files addressed by UTF-16 path, with 64-bit positions. Paths are converted to UTF-8 for the
// system; directories are refused. The record remembers its position, moved by every read, write and seek.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "util/pool_handle.h"

// Open flags of utilFileCreateEx and utilFileOpenEx.
namespace qva::file_flags {
inline constexpr uint32_t kRead = 1;
inline constexpr uint32_t kWrite = 2;
inline constexpr uint32_t kReadWrite = 3;
inline constexpr uint32_t kAccessMask = 3;
inline constexpr uint32_t kText = 4;        // the same as binary here
inline constexpr uint32_t kSequential = 8;  // a hint
inline constexpr uint32_t kTruncate = 16;   // create without it: appending
inline constexpr uint32_t kExclusive = 32;  // create only
inline constexpr uint32_t kDenyShare = 64;  // no effect here
inline constexpr uint32_t kStandard = 128;  // open only: standard input and output
}  // namespace qva::file_flags

// Permission bits of utilFileCreateEx, for a newly created file.
namespace qva::file_permission {
inline constexpr uint32_t kReadable = 1;
inline constexpr uint32_t kWritable = 2;
}  // namespace qva::file_permission

struct utilFile {
  utilFile* self = this;
  uint32_t flags = 0;
  uint32_t permission = 0;
  FILE* stream = nullptr;
  PoolHandle pool = nullptr;
  std::u16string path;
  uint64_t position = 0;
  bool standard = false;
  // The C library needs a seek or flush between a write and a read on the same stream.
  enum class LastOp : uint8_t { kNone, kRead, kWrite } last_op = LastOp::kNone;
};

// File-layer codes.
namespace qva::file_status {
inline constexpr int32_t kNullPath = -11;
inline constexpr int32_t kCreateNoWriteAccess = -12;
inline constexpr int32_t kCreateNoPermission = -13;
inline constexpr int32_t kCreateAccessDenied = -14;
inline constexpr int32_t kCreateExists = -15;
inline constexpr int32_t kCreateInvalid = -16;
inline constexpr int32_t kCreateTooManyOpen = -17;
inline constexpr int32_t kCreateNotFound = -18;
inline constexpr int32_t kCreateOther = -19;
inline constexpr int32_t kOpenTruncateReadOnly = -21;
inline constexpr int32_t kOpenAccessDenied = -23;
inline constexpr int32_t kOpenExists = -24;
inline constexpr int32_t kOpenInvalid = -25;
inline constexpr int32_t kOpenTooManyOpen = -26;
inline constexpr int32_t kOpenNotFound = -27;
inline constexpr int32_t kOpenOther = -28;
inline constexpr int32_t kSeekBadOrigin = -31;
inline constexpr int32_t kSeekFailed = -32;
inline constexpr int32_t kSeekInvalid = -33;
inline constexpr int32_t kReadBadRecord = -41;
inline constexpr int32_t kReadFailed = -4;
inline constexpr int32_t kWriteFailed = -51;
inline constexpr int32_t kDiskFull = -52;
inline constexpr int32_t kCloseFailed = -61;
inline constexpr int32_t kTextOpenFailed = -71;
inline constexpr int32_t kTooLarge = -7;
inline constexpr int32_t kStandardUnsupported = -8;
inline constexpr int32_t kEndOfStandardInput = -9;
}  // namespace qva::file_status

// The largest file utilFileReadAllText reads.
inline constexpr uint64_t kMaxTextFileBytes = 32768;

// Creates (or opens) a file. *out is null on failure.
[[nodiscard]] int32_t utilFileCreateEx(const char16_t* path, uint32_t flags, uint32_t permission, utilFile** out,
                                       PoolHandle pool);
// Opens an existing file: access 1 reads, 2 writes, 3 both. Flag kStandard gives the standard-stream record.
[[nodiscard]] int32_t utilFileOpenEx(const char16_t* path, uint32_t flags, utilFile** out, PoolHandle pool);
[[nodiscard]] int32_t utilFileCreate(const char16_t* path, uint32_t flags, uint32_t permission, utilFile** out);
[[nodiscard]] int32_t utilFileOpen(const char16_t* path, uint32_t flags, utilFile** out);
// The system's descriptor-level open (share is ignored); its result.
[[nodiscard]] int32_t utilFileSysOpen(int* descriptor, const char16_t* path, uint32_t flags, uint32_t share,
                                      uint32_t permission);

// Origin 0 start, 1 current, 2 end. *new_position (when given) always receives the position kept afterwards; a
// failed seek keeps the true position.
[[nodiscard]] int32_t utilFileSeekImpl(utilFile* file, int64_t offset, int32_t origin, uint64_t* new_position);
// As utilFileSeekImpl, but an absolute seek to the remembered position does nothing.
[[nodiscard]] int32_t utilFileSeek(utilFile* file, int64_t offset, int32_t origin, uint64_t* new_position);
// Up to count bytes; a short read at the end is not an error, a read error gives -4 (with *done the bytes read).
[[nodiscard]] int32_t utilFileRead(utilFile* file, void* bytes, uint32_t count, uint32_t* done);
// -52 when the disk is full, -51 for other failures (*done the bytes the stream took).
[[nodiscard]] int32_t utilFileWrite(utilFile* file, const void* bytes, uint32_t count, uint32_t* done);
[[nodiscard]] int32_t utilFileTell(utilFile* file, int64_t* position);
// Drops the C library's buffer, for a caller that gathers its writes itself; only before the first read, write
// or seek.
[[nodiscard]] int32_t utilFileUnbuffer(utilFile* file);
// Closes and frees the record (also when closing fails, -61).
int32_t utilFileClose(utilFile* file);

[[nodiscard]] int32_t utilFileSizeByName(const char16_t* path, uint64_t* size);
// A file of at most kMaxTextFileBytes bytes as a new wide string, each byte widened with its sign.
[[nodiscard]] int32_t utilFileReadAllText(const char16_t* path, char16_t** text, PoolHandle pool);

namespace qva {

// The system's name for a UTF-16 path.
[[nodiscard]] std::string SystemPath(const char16_t* path);

}  // namespace qva

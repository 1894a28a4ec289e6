// The stream object through which container modules read and write: over a file of known size (`FileStream`), a
// plain file (`RawFileStream`), a caller's memory buffer (`MemStream`), or a host output stream (`HostStream`).
// Modules never look at the kind; they call the dispatch functions, which forward to the kind's operation or answer
// `status::kNotSupported` (2) when the kind has none.
#pragma once

#include <cstdint>

#include "util/bufstream.h"
#include "util/pool_handle.h"
#include "util/query_value.h"

enum class IoStreamKind : int32_t {
  kFileStream = 0,
  kRawFileStream = 1,
  kMemStream = 2,
  kHostStream = 3,
  kRemote4 = 4,  // refused: QVA_ERR_REMOTE_FILE_UNSUPPORTED
  kRemote5 = 5,
};

struct IoStream;

// Seek origins: 0 from the start, 1 from the current position, 2 from the end.
[[nodiscard]] int32_t IoStream_Create(IoStream** out, int32_t kind, PoolHandle ctx, uintptr_t a, uintptr_t b);
[[nodiscard]] int32_t IoStream_CreateWriter(IoStream** out, int32_t kind, PoolHandle ctx);
int32_t IoStream_Free(IoStream* stream);
int32_t IoStream_FreeWriter(IoStream* stream);

[[nodiscard]] int32_t IoStream_Open(IoStream* stream, const char16_t* name);
[[nodiscard]] int32_t IoStream_CreateFile(IoStream* stream, const char16_t* name);
// For a file stream just created or opened, whose owner gathers its own writes: each write then reaches the file
// whole, without a copy into the C library's buffer and a split at its edge. Other kinds answer kNotSupported.
[[nodiscard]] int32_t IoStream_Unbuffer(IoStream* stream);
[[nodiscard]] int32_t IoStream_Attach(IoStream* stream, bufstream_tt* host);
int32_t IoStream_Close(IoStream* stream);
[[nodiscard]] int32_t IoStream_Read(IoStream* stream, uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t word);
[[nodiscard]] int32_t IoStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done);
[[nodiscard]] int32_t IoStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position);
[[nodiscard]] int32_t IoStream_Tell(IoStream* stream, int64_t* position);
[[nodiscard]] int32_t IoStream_Query(IoStream* stream, uint32_t qid, QueryValue* value);
[[nodiscard]] int32_t IoStream_Set(IoStream* stream, uint32_t qid, QueryValue value);

// The slot forms, also reachable directly.
[[nodiscard]] int32_t IoStream_SlotOpen(IoStream* stream, const char16_t* name, int32_t write);
[[nodiscard]] int32_t IoStream_SlotAttach(IoStream* stream, bufstream_tt* host);
int32_t IoStream_SlotClose(IoStream* stream);
[[nodiscard]] int32_t IoStream_SlotSeek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position);
[[nodiscard]] int32_t IoStream_SlotTell(IoStream* stream, int64_t* position);
[[nodiscard]] int32_t IoStream_SlotQuery(IoStream* stream, uint32_t qid, QueryValue* value);
[[nodiscard]] int32_t IoStream_SlotSet(IoStream* stream, uint32_t qid, QueryValue value);

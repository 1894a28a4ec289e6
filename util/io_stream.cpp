/*
 * Gives one interface to four kinds of byte stream: two over utilFile, one over the caller's
 * memory and one over a host's bufstream_tt. IoStream_Init ties a stream to its kind's table of
 * operations, and the public calls check their arguments and go through that table, with a fixed
 * answer for an empty slot. A stream is made as a reader or a writer and keeps that role. It must
 * be opened, created or attached before bytes can move. Closing leaves the stream itself alive for
 * another open or attach, and IoStream_Free releases it.
 */
#include "util/io_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "util/file.h"
#include "util/memory.h"
#include "util/status.h"
#include "util/text.h"

namespace status = qva::status;
namespace qid = qva::stream_qid;

namespace {

// The caller's memory behind a memory stream.
struct MemRecord {
  // The operations keep position <= size <= capacity, and MemStream_Read and MemStream_Write
  // subtract these numbers relying on it. The buffer is borrowed: the caller keeps it alive and
  // frees it.
  uint64_t capacity = 0;
  uint64_t size = 0;
  uint64_t position = 0;
  uint8_t* buffer = nullptr;
};

// The operations of one kind; an empty slot is null.
struct IoStreamOps {
  // A `write` of zero opens for reading, any other value for writing.
  int32_t (*open)(IoStream*, const char16_t* name, int32_t write);
  int32_t (*attach)(IoStream*, bufstream_tt* host);
  int32_t (*close)(IoStream*);
  int32_t (*seek)(IoStream*, int64_t offset, int32_t origin, int64_t* position);
  int32_t (*tell)(IoStream*, int64_t* position);
  int32_t (*query)(IoStream*, uint32_t qid, QueryValue* value);
  int32_t (*set)(IoStream*, uint32_t qid, QueryValue value);
  int32_t (*read)(IoStream*, uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t word);
  int32_t (*write)(IoStream*, const uint8_t* bytes, uint32_t count, uint32_t* done);
  int32_t (*create)(IoStream*, const char16_t* name);
};

}  // namespace

struct IoStream {
  IoStreamKind kind = IoStreamKind::kFileStream;
  PoolHandle ctx = nullptr;
  uintptr_t word_a = 0;
  uintptr_t word_b = 0;
  // Set by IoStream_Init and not null in a stream that CreateStream hands out, so the public calls
  // test only the slots.
  const IoStreamOps* ops = nullptr;
  // Fixed at creation; decides whether IoStream_Read or IoStream_Write accepts the stream.
  bool writer = false;
  utilFile* file = nullptr;           // kinds 0 and 1
  std::unique_ptr<MemRecord> memory;  // kind 2
  bufstream_tt* host = nullptr;       // kind 3
  std::u16string name;                // kinds 0 and 1
  uint64_t size = 0;                  // kinds 0 and 1: the file's size

  IoStream() = default;
  // A copy would hold the same utilFile and close it a second time.
  IoStream(const IoStream&) = delete;
  IoStream& operator=(const IoStream&) = delete;
  // A stream freed while open closes its file rather than leak it; a host stream is never closed here.
  ~IoStream() {
    if (file) utilFileClose(file);
  }
};

namespace {

// Kinds 0 and 1.

int32_t CloseFile(IoStream* stream) {
  // With no file open, utilFileClose gets null and answers kCloseFailed, so closing twice in a row
  // reports an error.
  stream->name.clear();
  stream->size = 0;
  int32_t result = utilFileClose(stream->file);
  // Cleared even when closing failed, because utilFileClose has freed the record by then and the
  // destructor would use it again.
  stream->file = nullptr;
  return result;
}

// Lets a stream be opened or created again without a close in between; the result of closing the
// old file is dropped.
void DropOpenFile(IoStream* stream) {
  if (stream->file) CloseFile(stream);
}

// Any failure comes back as kFileOpenFailure, while kind 1 passes on the file layer's code.
// Opening for writing neither creates nor truncates, so the file must exist and keeps its
// contents.
int32_t FileStream_Open(IoStream* stream, const char16_t* name, int32_t write) {
  DropOpenFile(stream);
  uint32_t flags = write ? qva::file_flags::kWrite : qva::file_flags::kRead;
  if (utilFileOpen(name, flags, &stream->file) != status::kOk) return status::kFileOpenFailure;
  stream->name = qva::WideView(name);
  uint64_t end = 0;
  // The size is measured by seeking to the end; the second seek puts the stream back at its first
  // byte.
  if (utilFileSeek(stream->file, 0, 2, &end) != status::kOk || utilFileSeek(stream->file, 0, 0, nullptr) != 0) {
    CloseFile(stream);
    return status::kFileOpenFailure;
  }
  stream->size = end;
  return status::kOk;
}

// The target, not the offset, is checked: a file stream never moves outside its file.
int32_t FileStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  if (!stream->file) return status::kInvalidState;
  int64_t base = 0;
  switch (origin) {
    case 0: break;
    case 1: base = int64_t(stream->file->position); break;
    case 2: base = int64_t(stream->size); break;
    default: return qva::file_status::kSeekBadOrigin;
  }
  int64_t target = 0;
  // With size 100 and position 40, offset 60 from origin 1 reaches 100, the end, and is allowed;
  // offset 61 gives 101 and kEndOfData, with the file and *position untouched. A sum that
  // overflows is refused before the target is compared.
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || uint64_t(target) > stream->size)
    return status::kEndOfData;
  uint64_t reached = 0;
  int32_t result = utilFileSeek(stream->file, target, 0, &reached);
  if (position) *position = int64_t(reached);
  return result;
}

// With no file open, the null check in utilFileTell answers kBadArgument.
int32_t FileStream_Tell(IoStream* stream, int64_t* position) { return utilFileTell(stream->file, position); }

int32_t FileStream_Read(IoStream* stream, uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t /*word*/) {
  return utilFileRead(stream->file, bytes, count, done);
}

int32_t FileStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done) {
  if (!stream->file) return status::kFailure;
  // Read before the write, which moves the position.
  uint64_t start = stream->file->position;
  uint32_t written = 0;
  int32_t result = utilFileWrite(stream->file, bytes, count, &written);
  if (done) *done = written;
  // FileStream_Seek uses this size as its limit, so it must grow with the file. From start 90 in
  // 100 bytes, 30 written bytes give 120; from start 10 the size stays 100. Counting `written` and
  // not `count` keeps a partial write right.
  stream->size = std::max(stream->size, start + written);
  return result == status::kOk ? status::kOk : status::kFailure;
}

int32_t FileStream_Create(IoStream* stream, const char16_t* name) {
  DropOpenFile(stream);
  // Truncation makes the file start empty, which matches the stream size of 0 that closing leaves.
  // The 3 grants both the readable and the writable permission.
  int32_t result = utilFileCreate(name, qva::file_flags::kReadWrite | qva::file_flags::kTruncate, 3, &stream->file);
  if (result == status::kOk) stream->name = qva::WideView(name);
  return result;
}

int32_t FileStream_Close(IoStream* stream) { return CloseFile(stream); }

int32_t RawFileStream_Open(IoStream* stream, const char16_t* name, int32_t write) {
  DropOpenFile(stream);
  uint32_t flags = write ? qva::file_flags::kWrite : qva::file_flags::kRead;
  int32_t result = utilFileOpen(name, flags, &stream->file);
  if (result != status::kOk) return result;
  stream->name = qva::WideView(name);
  // Asks the system for the size by name, so unlike kind 0 the freshly opened stream is not moved.
  result = utilFileSizeByName(name, &stream->size);
  if (result != status::kOk) CloseFile(stream);
  return result;
}

// There is no range check as in kind 0, so a target past the end of the file is accepted. With no
// file open, *position is left alone.
int32_t RawFileStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  uint64_t reached = 0;
  int32_t result = utilFileSeek(stream->file, offset, origin, &reached);
  if (position && stream->file) *position = int64_t(reached);
  return result;
}

// Passes the file layer's code on, so a caller can tell kDiskFull from kWriteFailed; kind 0
// answers kFailure for both.
int32_t RawFileStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done) {
  return utilFileWrite(stream->file, bytes, count, done);
}

int32_t RawFileStream_Create(IoStream* stream, const char16_t* name) {
  DropOpenFile(stream);
  // Without kTruncate an existing file keeps its contents and new bytes go to its end, whereas
  // kind 0 starts over.
  int32_t result = utilFileCreate(name, qva::file_flags::kWrite, 3, &stream->file);
  if (result == status::kOk) stream->name = qva::WideView(name);
  return result;
}

// Kind 2.

int32_t MemStream_Open(IoStream* stream, const char16_t* /*name*/, int32_t /*write*/) {
  // Each open starts a new record with zero sizes and no buffer, dropping an earlier one. The
  // buffer must then be supplied through MemStream_Set before bytes can move.
  stream->memory = qva::TryMakeUnique<MemRecord>();
  return stream->memory ? status::kOk : status::kOutOfMemory;
}

// Null unless both the record and its buffer are there; the callers turn that into kInvalidState.
MemRecord* MemoryWithBuffer(IoStream* stream) {
  return stream->memory && stream->memory->buffer ? stream->memory.get() : nullptr;
}

// Order matters, since capacity and size both start at 0. To offer 100 bytes for reading, set the
// buffer and its size of 100 first, then the file size of 100; a file size set before the capacity
// is refused with kBadArgument.
int32_t MemStream_Set(IoStream* stream, uint32_t id, QueryValue value) {
  MemRecord* memory = stream->memory.get();
  if (!memory) return status::kInvalidState;
  switch (id) {
    case qid::kSetFileSize:
      if (value.data.u64 > memory->capacity) return status::kBadArgument;
      memory->size = value.data.u64;
      // Shrinking from 100 to 40 with the position at 70 moves it to 40; otherwise the subtraction
      // in MemStream_Read would wrap to a huge count.
      memory->position = std::min(memory->position, memory->size);
      return status::kOk;
    // Only the pointer changes. Capacity, size and position stay, so a replacement buffer must be
    // at least as large as the capacity already set.
    case qid::kSetBufferMem: memory->buffer = static_cast<uint8_t*>(value.data.pointer); return status::kOk;
    case qid::kSetBufferMemSize:
      // The capacity may not drop below the bytes already counted in size.
      if (value.data.u64 < memory->size) return status::kBadArgument;
      memory->capacity = value.data.u64;
      return status::kOk;
    default: return status::kBadArgument;
  }
}

int32_t MemStream_Query(IoStream* stream, uint32_t id, QueryValue* value) {
  MemRecord* memory = stream->memory.get();
  if (!memory) return status::kInvalidState;
  switch (id) {
    case qid::kGetFileSize: value->data.u64 = memory->size; break;
    case qid::kGetBufferMem: value->data.pointer = memory->buffer; break;
    case qid::kGetBufferMemSize: value->data.u64 = memory->capacity; break;
    default: return status::kBadArgument;
  }
  // The low four bits of the id are the type of its answer, as in AnswerType for the general ids.
  value->type = uint8_t(id & 0xF);
  return status::kOk;
}

int32_t MemStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  MemRecord* memory = MemoryWithBuffer(stream);
  if (!memory) return status::kInvalidState;
  // Out-of-range targets stop at the nearest end and are not refused as in kind 0. With size 100
  // and position 90, offset 20 from origin 1 lands on 100 and offset -95 on 0. A sum that
  // overflows is first replaced by the extreme in the offset's direction.
  auto clamp = [&](int64_t base) {
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : INT64_MAX;
    return uint64_t(std::clamp<int64_t>(target, 0, int64_t(memory->size)));
  };
  switch (origin) {
    case 0: memory->position = clamp(0); break;
    case 1: memory->position = clamp(int64_t(memory->position)); break;
    case 2: memory->position = offset > 0 ? memory->size : clamp(int64_t(memory->size)); break;
    // An unknown origin counts as success but moves nothing and does not write *position.
    default: return status::kOk;
  }
  if (position) *position = int64_t(memory->position);
  return status::kOk;
}

int32_t MemStream_Tell(IoStream* stream, int64_t* position) {
  MemRecord* memory = MemoryWithBuffer(stream);
  if (!memory) return status::kInvalidState;
  if (!position) return status::kBadArgument;
  *position = int64_t(memory->position);
  return status::kOk;
}

int32_t MemStream_Read(IoStream* stream, uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t /*word*/) {
  MemRecord* memory = MemoryWithBuffer(stream);
  if (!memory) return status::kInvalidState;
  // At position 90 of 100, a count of 30 gives 10. At the end n is 0 and the result is still kOk,
  // so a caller sees the end only through *done.
  auto n = uint32_t(std::min<uint64_t>(count, memory->size - memory->position));
  if (n) std::memcpy(bytes, memory->buffer + memory->position, n);
  memory->position += n;
  if (done) *done = n;
  return status::kOk;
}

int32_t MemStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done) {
  MemRecord* memory = MemoryWithBuffer(stream);
  if (!memory) return status::kInvalidState;
  if (done) *done = 0;
  // A write is taken whole or not at all: with capacity 100 and position 90, 10 bytes fit, while
  // 11 are refused with *done 0 and nothing copied.
  if (count > memory->capacity - memory->position) return status::kOutOfMemory;
  if (count) std::memcpy(memory->buffer + memory->position, bytes, count);
  memory->position += count;
  // Overwriting earlier bytes keeps the size; only writing past it makes it grow.
  memory->size = std::max(memory->size, memory->position);
  if (done) *done = count;
  return status::kOk;
}

// Kinds 2 and 3: the kind record is freed; a host stream itself is never closed or freed.
int32_t HostStream_Close(IoStream* stream) {
  // Reads, writes and seeks answer kInvalidState from here on, until the stream is opened or
  // attached again.
  stream->memory.reset();
  stream->host = nullptr;
  return status::kOk;
}

// Kind 3.

int32_t HostStream_Attach(IoStream* stream, bufstream_tt* host) {
  if (!host) return status::kBadArgument;
  // The host is borrowed and must stay valid for as long as this stream uses it.
  stream->host = host;
  return status::kOk;
}

constexpr uint32_t kHostFailure = 0xFFFFFFFF;

int32_t HostStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done) {
  if (!stream->host || !stream->host->transfer) return status::kInvalidState;
  // The host's slot takes a mutable pointer but only reads the bytes of an output stream.
  uint32_t taken = stream->host->transfer(stream->host, const_cast<uint8_t*>(bytes), count);
  // Only a reply equal to count is a success. The minimum keeps a larger reply from reporting more
  // bytes than were offered.
  if (done) *done = std::min(taken, count);
  return taken == count ? status::kOk : status::kWriteFailure;
}

int32_t HostStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  if (!stream->host || !stream->host->message) return status::kInvalidState;
  if (origin < 0 || origin > 2) return status::kSeekFailure;
  // One variable serves both directions: it carries the offset to the host, and what it holds
  // after the call is handed back as the position.
  int64_t at = offset;
  if (stream->host->message(stream->host, uint32_t(origin), BSMSG_SEEK, &at, sizeof at) == kHostFailure)
    return status::kSeekFailure;
  if (position) *position = at;
  return status::kOk;
}

int32_t HostStream_Tell(IoStream* stream, int64_t* position) {
  if (!stream->host || !stream->host->message) return status::kInvalidState;
  if (!position) return status::kBadArgument;
  int64_t at = 0;
  // A failed reply leaves *position unwritten.
  if (stream->host->message(stream->host, 0, BSMSG_TELL, &at, sizeof at) == kHostFailure) return status::kSeekFailure;
  *position = at;
  return status::kOk;
}

// Slots not named are null. File streams have no query or set slot, so IoStream_SlotQuery and
// IoStream_SlotSet answer for them.
constexpr IoStreamOps kFileStreamOps = {
    .open = FileStream_Open,
    .close = FileStream_Close,
    .seek = FileStream_Seek,
    .tell = FileStream_Tell,
    .read = FileStream_Read,
    .write = FileStream_Write,
    .create = FileStream_Create,
};
// Shares close, tell and read with kind 0, so a change to one of those affects both kinds.
constexpr IoStreamOps kRawFileStreamOps = {
    .open = RawFileStream_Open,
    .close = FileStream_Close,
    .seek = RawFileStream_Seek,
    .tell = FileStream_Tell,
    .read = FileStream_Read,
    .write = RawFileStream_Write,
    .create = RawFileStream_Create,
};
// With no create slot, IoStream_CreateFile on a memory writer succeeds without doing anything, and
// the stream still has to be opened.
constexpr IoStreamOps kMemStreamOps = {
    .open = MemStream_Open,
    .close = HostStream_Close,
    .seek = MemStream_Seek,
    .tell = MemStream_Tell,
    .query = MemStream_Query,
    .set = MemStream_Set,
    .read = MemStream_Read,
    .write = MemStream_Write,
};
// With no read slot, CreateStream refuses a reader of this kind. There is no open slot either: the
// stream gets its host through attach.
constexpr IoStreamOps kHostStreamOps = {
    .attach = HostStream_Attach,
    .close = HostStream_Close,
    .seek = HostStream_Seek,
    .tell = HostStream_Tell,
    .write = HostStream_Write,
};

int32_t IoStream_Init(IoStream* stream, int32_t kind, PoolHandle ctx, uintptr_t a, uintptr_t b) {
  if (!stream) return status::kBadArgument;
  // Indexed by kind, so the order must match the values of IoStreamKind, and the range check has
  // to come before the lookup.
  static constexpr const IoStreamOps* kOpsByKind[] = {&kFileStreamOps, &kRawFileStreamOps, &kMemStreamOps,
                                                      &kHostStreamOps};
  // Tested ahead of the range check so that these two kinds get their own code and not the
  // kBadArgument of an unknown kind.
  if (kind == int32_t(IoStreamKind::kRemote4) || kind == int32_t(IoStreamKind::kRemote5))
    return status::kRemoteFileUnsupported;
  if (kind < 0 || kind > int32_t(IoStreamKind::kHostStream)) return status::kBadArgument;
  stream->kind = IoStreamKind(kind);
  stream->ctx = ctx;
  stream->word_a = a;
  stream->word_b = b;
  stream->ops = kOpsByKind[kind];
  return status::kOk;
}

int32_t CreateStream(IoStream** out, int32_t kind, PoolHandle ctx, uintptr_t a, uintptr_t b, bool writer) {
  if (!out) return status::kBadArgument;
  *out = nullptr;
  IoStream* stream = qva::PoolNew<IoStream>(ctx);
  if (!stream) return status::kOutOfMemory;
  int32_t result = IoStream_Init(stream, kind, ctx, a, b);
  // A kind that cannot do what the role needs fails here and not at the first read or write. The
  // slots may be looked at only after IoStream_Init succeeded, since ops is null before that.
  if (result == status::kOk && (writer ? !stream->ops->write : !stream->ops->read)) result = status::kBadArgument;
  if (result != status::kOk) {
    // Uses the argument and not stream->ctx, which is still null when IoStream_Init refused the
    // kind.
    qva::PoolDelete(stream, ctx);
    return result;
  }
  stream->writer = writer;
  *out = stream;
  return status::kOk;
}

void AnswerType(QueryValue* value, uint32_t id) { value->type = uint8_t(id & 0xF); }

}  // namespace

int32_t IoStream_Create(IoStream** out, int32_t kind, PoolHandle ctx, uintptr_t a, uintptr_t b) {
  return CreateStream(out, kind, ctx, a, b, false);
}

int32_t IoStream_CreateWriter(IoStream** out, int32_t kind, PoolHandle ctx) {
  return CreateStream(out, kind, ctx, 0, 0, true);
}

int32_t IoStream_Free(IoStream* stream) {
  // The destructor closes a file that is still open but drops the result, so a writer that must
  // know whether its last bytes were written should call IoStream_Close first. Null is accepted.
  if (stream) qva::PoolDelete(stream, stream->ctx);
  return status::kOk;
}

int32_t IoStream_FreeWriter(IoStream* stream) { return IoStream_Free(stream); }

int32_t IoStream_SlotOpen(IoStream* stream, const char16_t* name, int32_t write) {
  if (!stream) return status::kBadArgument;
  return stream->ops->open ? stream->ops->open(stream, name, write) : status::kNotSupported;
}

int32_t IoStream_SlotAttach(IoStream* stream, bufstream_tt* host) {
  if (!stream) return status::kBadArgument;
  return stream->ops->attach ? stream->ops->attach(stream, host) : status::kNotSupported;
}

int32_t IoStream_SlotClose(IoStream* stream) {
  if (!stream) return status::kBadArgument;
  return stream->ops->close ? stream->ops->close(stream) : status::kNotSupported;
}

int32_t IoStream_SlotSeek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  if (!stream) return status::kBadArgument;
  return stream->ops->seek ? stream->ops->seek(stream, offset, origin, position) : status::kNotSupported;
}

int32_t IoStream_SlotTell(IoStream* stream, int64_t* position) {
  if (!stream) return status::kBadArgument;
  return stream->ops->tell ? stream->ops->tell(stream, position) : status::kNotSupported;
}

int32_t IoStream_SlotQuery(IoStream* stream, uint32_t id, QueryValue* value) {
  if (!stream || !value) return status::kBadArgument;
  // The kind's own answer comes first, and if it has none the general answers below are tried. A
  // memory stream gives its size itself, but its kind comes from here.
  if (stream->ops->query && stream->ops->query(stream, id, value) == status::kOk) return status::kOk;
  switch (id) {
    // The length leaves out the terminator, so a buffer for kGetFileName needs one unit more.
    case qid::kGetFileNameLength: value->data.u32 = uint32_t(stream->name.size()); break;
    case qid::kGetFileName: {
      // The name and a terminator must fit in the caller's `size` units.
      auto* buffer = static_cast<char16_t*>(value->data.pointer);
      if (!buffer) return status::kBadArgument;
      // A name of 5 units needs a size of at least 6. With size 5 the caller gets kFailure and an
      // empty string; with size 0 the buffer is not touched.
      if (stream->name.size() >= value->size) {
        if (value->size) buffer[0] = 0;
        return status::kFailure;
      }
      utilWcsCopyN(buffer, stream->name.c_str(), value->size);
      // Returns past AnswerType, so value->type stays as the caller set it.
      return status::kOk;
    }
    case qid::kGetFileSize: value->data.u64 = stream->size; break;
    case qid::kBytesAvailableAhead: {
      int64_t position = 0;
      // Only the file kinds fill stream->size, so memory and host streams get kFailure here, as
      // does an empty file.
      if (stream->size == 0 || !stream->ops->tell || stream->ops->tell(stream, &position) != status::kOk)
        return status::kFailure;
      // At position 30 of 100 the answer is 70. A kind 1 stream can stand past its end, and the
      // minimum then gives 0 where a plain subtraction would wrap.
      value->data.u64 = stream->size - std::min<uint64_t>(uint64_t(position), stream->size);
      break;
    }
    case qid::kGetStreamType: value->data.u32 = uint32_t(stream->kind); break;
    case qid::kByteRangeRequests: value->data.u32 = 1; break;
    default: return status::kBadArgument;
  }
  AnswerType(value, id);
  return status::kOk;
}

int32_t IoStream_SlotSet(IoStream* stream, uint32_t id, QueryValue value) {
  if (!stream) return status::kBadArgument;
  // For kSetHttpAuth any failure becomes kFailure, here and after the slot call; other ids keep
  // kBadArgument or the slot's own code.
  if (!stream->ops->set) return id == qid::kSetHttpAuth ? status::kFailure : status::kBadArgument;
  int32_t result = stream->ops->set(stream, id, value);
  return id == qid::kSetHttpAuth && result != status::kOk ? status::kFailure : result;
}

// Passes 0 for `write`, so this opens for reading; IoStream_SlotOpen can open an existing file for
// writing. The name may not be null even for a memory stream, which ignores it.
int32_t IoStream_Open(IoStream* stream, const char16_t* name) {
  if (!stream || !name) return status::kBadArgument;
  return IoStream_SlotOpen(stream, name, 0);
}

int32_t IoStream_CreateFile(IoStream* stream, const char16_t* name) {
  if (!stream || !name) return status::kBadArgument;
  // For a reader, or a kind without a create slot, this is a success that does nothing, so kOk
  // does not prove that a file was made.
  if (!stream->writer || !stream->ops->create) return status::kOk;
  return stream->ops->create(stream, name);
}

int32_t IoStream_Unbuffer(IoStream* stream) {
  if (!stream) return status::kBadArgument;
  // Null for memory and host streams, and for a file stream that is not open.
  if (!stream->file) return status::kNotSupported;
  return utilFileUnbuffer(stream->file);
}

int32_t IoStream_Attach(IoStream* stream, bufstream_tt* host) { return IoStream_SlotAttach(stream, host); }
int32_t IoStream_Close(IoStream* stream) { return IoStream_SlotClose(stream); }

int32_t IoStream_Seek(IoStream* stream, int64_t offset, int32_t origin, int64_t* position) {
  return IoStream_SlotSeek(stream, offset, origin, position);
}

int32_t IoStream_Tell(IoStream* stream, int64_t* position) { return IoStream_SlotTell(stream, position); }

int32_t IoStream_Read(IoStream* stream, uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t word) {
  // A null buffer passes only with a count of 0, and the kinds' read functions rely on this check.
  // A writer is refused even if its kind can read.
  if (!stream || (!bytes && count) || stream->writer) return status::kBadArgument;
  return stream->ops->read ? stream->ops->read(stream, bytes, count, done, word) : status::kNotSupported;
}

int32_t IoStream_Write(IoStream* stream, const uint8_t* bytes, uint32_t count, uint32_t* done) {
  // The same checks with the role reversed: a file opened for writing through a stream made as a
  // reader still cannot be written here.
  if (!stream || (!bytes && count) || !stream->writer) return status::kBadArgument;
  return stream->ops->write ? stream->ops->write(stream, bytes, count, done) : status::kNotSupported;
}

int32_t IoStream_Query(IoStream* stream, uint32_t id, QueryValue* value) {
  return IoStream_SlotQuery(stream, id, value);
}

int32_t IoStream_Set(IoStream* stream, uint32_t id, QueryValue value) { return IoStream_SlotSet(stream, id, value); }

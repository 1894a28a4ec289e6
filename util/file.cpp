/*
 * Opens, reads, writes, seeks and closes files through the C library's buffered streams, and maps
 * system errors to the file layer's codes. The create and open calls check their arguments and
 * then meet in OpenRecord, which builds the utilFile record that the later calls take. For a file
 * with a stream, the record's position and last operation are updated by reads, writes and seeks,
 * so telling the position needs no system call. A standard record has no stream: reads use stdin,
 * writes use stdout, and seek and tell refuse it. A record ends in utilFileClose, which frees it
 * into its own pool.
 */
#include "util/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/memory.h"
#include "util/status.h"
#include "util/text.h"
#include "util/unicode.h"

namespace fs = qva::file_status;
namespace ff = qva::file_flags;
using qva::status::kBadArgument;
using qva::status::kOk;

namespace {

// The system errors that the open and create codes tell apart, in the order of their codes.
struct OpenErrors {
  // The two tables below fill these fields by position, so a new field needs its value at the same
  // place in both.
  int32_t access_denied, exists, invalid, too_many, not_found, other;
};
constexpr OpenErrors kCreateErrors = {fs::kCreateAccessDenied, fs::kCreateExists,   fs::kCreateInvalid,
                                      fs::kCreateTooManyOpen,  fs::kCreateNotFound, fs::kCreateOther};
constexpr OpenErrors kOpenErrors = {fs::kOpenAccessDenied, fs::kOpenExists,   fs::kOpenInvalid,
                                    fs::kOpenTooManyOpen,  fs::kOpenNotFound, fs::kOpenOther};

// Errors without a case become codes.other, for example EISDIR when a directory is opened for
// writing.
int32_t MapOpenError(int error, const OpenErrors& codes) {
  switch (error) {
    case ENOENT: return codes.not_found;
    case EACCES:
    case EPERM:
    case EROFS: return codes.access_denied;
    case EEXIST: return codes.exists;
    case EINVAL: return codes.invalid;
    case EMFILE:
    case ENFILE: return codes.too_many;
    default: return codes.other;
  }
}

// Create with kWrite | kTruncate (18) gives O_WRONLY | O_CREAT | O_TRUNC plus O_CLOEXEC; create
// with kWrite alone gets O_APPEND in place of O_TRUNC. Access bits of 0 have no case and come out
// as read-write.
int SystemFlags(uint32_t flags, bool create) {
  // Keeps a program started with exec from inheriting the descriptor.
  int system = O_CLOEXEC;
  switch (flags & ff::kAccessMask) {
    case ff::kRead: system |= O_RDONLY; break;
    case ff::kWrite: system |= O_WRONLY; break;
    default: system |= O_RDWR; break;
  }
  if (create) {
    system |= O_CREAT;
    if (flags & ff::kExclusive) system |= O_EXCL;
    // With O_APPEND the system puts each write at the end of the file, so existing contents
    // survive and a seek does not change where writes land.
    if (!(flags & ff::kTruncate)) system |= O_APPEND;
  }
  if (flags & ff::kTruncate) system |= O_TRUNC;
  return system;
}

// Owner, group and others get the same rights, and the process's umask then removes some:
// permission 3 gives 0666, which a umask of 022 turns into 0644.
mode_t SystemPermission(uint32_t permission) {
  mode_t mode = 0;
  if (permission & qva::file_permission::kReadable) mode |= S_IRUSR | S_IRGRP | S_IROTH;
  if (permission & qva::file_permission::kWritable) mode |= S_IWUSR | S_IWGRP | S_IWOTH;
  return mode;
}

// The stream mode that matches the descriptor's access.
const char* StreamMode(int system_flags) {
  // fdopen does not truncate, so "wb" only states the access here; emptying the file is left to
  // O_TRUNC in open().
  switch (system_flags & O_ACCMODE) {
    case O_RDONLY: return "rb";
    case O_WRONLY: return system_flags & O_APPEND ? "ab" : "wb";
    default: return system_flags & O_APPEND ? "a+b" : "r+b";
  }
}

// Opens the descriptor, refuses directories and attaches a stream; a negative code on failure.
int32_t OpenRecord(const char16_t* path, uint32_t flags, uint32_t permission, bool create, PoolHandle pool,
                   utilFile** out) {
  const OpenErrors& codes = create ? kCreateErrors : kOpenErrors;
  int system_flags = SystemFlags(flags, create);
  int descriptor = ::open(qva::SystemPath(path).c_str(), system_flags, SystemPermission(permission));
  if (descriptor < 0) return MapOpenError(errno, codes);
  struct stat status {};
  // The system lets a directory be opened for reading, so this test has to catch it.
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return codes.other;
  }
  // On success the stream owns the descriptor, so later clean-up is fclose alone; a ::close as
  // well would close the same number twice.
  FILE* stream = ::fdopen(descriptor, StreamMode(system_flags));
  if (!stream) {
    ::close(descriptor);
    return codes.other;
  }
  auto* file = qva::PoolNew<utilFile>(pool);
  if (!file) {
    std::fclose(stream);
    return codes.other;
  }
  file->flags = flags;
  file->permission = permission;
  file->stream = stream;
  file->pool = pool;
  file->path = qva::WideView(path);
  *out = file;
  return kOk;
}

// Before switching between reading and writing the C library needs a seek.
void PrepareFor(utilFile& file, utilFile::LastOp op) {
  // Moving zero bytes is enough for the rule. Two reads or two writes in a row skip it, as does
  // the first operation after opening or seeking.
  if (file.last_op != op && file.last_op != utilFile::LastOp::kNone) fseeko(file.stream, 0, SEEK_CUR);
  file.last_op = op;
}

// The stream's own idea of the position, or the remembered one when it has none.
uint64_t TruePosition(const utilFile& file) {
  off_t at = ftello(file.stream);
  return at >= 0 ? uint64_t(at) : file.position;
}

}  // namespace

namespace qva {

std::string SystemPath(const char16_t* path) { return ToUtf8(WideView(path)); }

}  // namespace qva

int32_t utilFileCreateEx(const char16_t* path, uint32_t flags, uint32_t permission, utilFile** out, PoolHandle pool) {
  if (!out) return kBadArgument;
  *out = nullptr;
  if (!path) return fs::kNullPath;
  // Creation therefore opens for writing or for both, not for reading alone.
  if (!(flags & ff::kWrite)) return fs::kCreateNoWriteAccess;
  if (!(permission & 3)) return fs::kCreateNoPermission;
  return OpenRecord(path, flags, permission, true, pool, out);
}

int32_t utilFileOpenEx(const char16_t* path, uint32_t flags, utilFile** out, PoolHandle pool) {
  if (!out) return kBadArgument;
  // No path is needed and nothing is opened: the stream stays null, and `standard` steers the
  // later calls.
  if (flags & ff::kStandard) {
    auto* file = qva::PoolNew<utilFile>(pool);
    if (!file) return kBadArgument;
    file->flags = flags;
    file->pool = pool;
    file->standard = true;
    *out = file;
    return kOk;
  }
  *out = nullptr;
  if (!path) return fs::kNullPath;
  // kRead | kTruncate (17) stops here, before the system is asked to empty a file it opens only
  // for reading.
  if ((flags & ff::kTruncate) && !(flags & ff::kWrite)) return fs::kOpenTruncateReadOnly;
  return OpenRecord(path, flags & ~ff::kExclusive, 0, false, pool, out);
}

int32_t utilFileCreate(const char16_t* path, uint32_t flags, uint32_t permission, utilFile** out) {
  return utilFileCreateEx(path, flags, permission, out, nullptr);
}

int32_t utilFileOpen(const char16_t* path, uint32_t flags, utilFile** out) {
  return utilFileOpenEx(path, flags, out, nullptr);
}

// Gives a bare descriptor that the caller must close. O_CREAT is not passed, so the file must
// exist and the permission has no effect. On failure the result and *descriptor are both -1, not a
// file-layer code.
int32_t utilFileSysOpen(int* descriptor, const char16_t* path, uint32_t flags, uint32_t /*share*/,
                        uint32_t permission) {
  if (!descriptor || !path) return kBadArgument;
  *descriptor = ::open(qva::SystemPath(path).c_str(), SystemFlags(flags, false), SystemPermission(permission));
  return *descriptor;
}

int32_t utilFileSeekImpl(utilFile* file, int64_t offset, int32_t origin, uint64_t* new_position) {
  if (!file || !file->stream) return kBadArgument;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return fs::kSeekBadOrigin;
  int32_t result = kOk;
  // A target before the start of the file, such as offset -5 from origin 0, is EINVAL and so
  // kSeekInvalid.
  if (fseeko(file->stream, offset, kWhence[origin]) != 0) result = errno == EINVAL ? fs::kSeekInvalid : fs::kSeekFailed;
  file->position = TruePosition(*file);
  file->last_op = utilFile::LastOp::kNone;
  if (new_position) *new_position = file->position;
  return result;
}

int32_t utilFileSeek(utilFile* file, int64_t offset, int32_t origin, uint64_t* new_position) {
  if (!file) return kBadArgument;
  if (file->standard) return fs::kStandardUnsupported;
  // The shortcut leaves last_op alone, so PrepareFor still seeks if the next operation changes
  // direction. The sign is tested first because a negative offset would turn into a huge unsigned
  // position.
  if (origin == 0 && offset >= 0 && uint64_t(offset) == file->position) {
    if (new_position) *new_position = file->position;
    return kOk;
  }
  return utilFileSeekImpl(file, offset, origin, new_position);
}

int32_t utilFileRead(utilFile* file, void* bytes, uint32_t count, uint32_t* done) {
  if (!file) return fs::kReadBadRecord;
  if (done) *done = 0;
  // Zero bytes succeed before the pointer is checked, so a null buffer is fine with a count of 0.
  if (count == 0) return kOk;
  if (!bytes) return kBadArgument;
  if (file->standard) {
    size_t got = std::fread(bytes, 1, count, stdin);
    if (done) *done = uint32_t(got);
    // A short last read succeeds and only a read that gets nothing reports the end. A file at its
    // end gives kOk with *done 0 instead.
    return got == 0 && std::feof(stdin) ? fs::kEndOfStandardInput : kOk;
  }
  if (!file->stream) return fs::kReadBadRecord;
  PrepareFor(*file, utilFile::LastOp::kRead);
  size_t got = std::fread(bytes, 1, count, file->stream);
  file->position += got;
  if (done) *done = uint32_t(got);
  if (got < count && std::ferror(file->stream)) {
    // The error mark stays set until cleared, and would make a later short read at the end of the
    // file look like a failure.
    std::clearerr(file->stream);
    return fs::kReadFailed;
  }
  return kOk;
}

int32_t utilFileWrite(utilFile* file, const void* bytes, uint32_t count, uint32_t* done) {
  if (!file) return fs::kWriteFailed;
  if (done) *done = 0;
  if (count == 0) return kOk;
  if (!bytes) return kBadArgument;
  FILE* stream = file->standard ? stdout : file->stream;
  if (!stream) return fs::kWriteFailed;
  if (!file->standard) PrepareFor(*file, utilFile::LastOp::kWrite);
  // The bytes may get no further than the C library's buffer, so a full disk can show up only at a
  // later write or in utilFileClose.
  size_t put = std::fwrite(bytes, 1, count, stream);
  if (done) *done = uint32_t(put);
  if (file->standard) return put == count ? kOk : fs::kWriteFailed;
  if (put < count) {
    // Saved at once, since the ftello inside TruePosition may overwrite errno.
    int error = errno;
    std::clearerr(stream);
    file->position = TruePosition(*file);
    return error == ENOSPC ? fs::kDiskFull : fs::kWriteFailed;
  }
  file->position += put;
  return kOk;
}

int32_t utilFileTell(utilFile* file, int64_t* position) {
  if (!file || !position) return kBadArgument;
  if (file->standard) return fs::kStandardUnsupported;
  *position = int64_t(file->position);
  return kOk;
}

int32_t utilFileUnbuffer(utilFile* file) {
  if (!file || !file->stream) return kBadArgument;
  return std::setvbuf(file->stream, nullptr, _IONBF, 0) == 0 ? kOk : qva::status::kFailure;
}

int32_t utilFileClose(utilFile* file) {
  if (!file || (!file->stream && !file->standard)) return fs::kCloseFailed;
  int32_t result = kOk;
  // fclose writes out what is still buffered, so a failure here can mean lost bytes. The stream is
  // gone either way, which is why the record is freed whatever the result.
  if (file->stream && std::fclose(file->stream) != 0) result = fs::kCloseFailed;
  if (file->standard && std::fflush(stdout) != 0) result = fs::kCloseFailed;
  qva::PoolDelete(file, file->pool);
  return result;
}

int32_t utilFileSizeByName(const char16_t* path, uint64_t* size) {
  struct stat status {};
  if (!path || !size || ::stat(qva::SystemPath(path).c_str(), &status) != 0) return kBadArgument;
  *size = uint64_t(status.st_size);
  return kOk;
}

int32_t utilFileReadAllText(const char16_t* path, char16_t** text, PoolHandle pool) {
  if (!text) return kBadArgument;
  utilFile* file = nullptr;
  if (utilFileOpenEx(path, ff::kRead | ff::kText, &file, pool) != kOk) return fs::kTextOpenFailed;
  int32_t result = kOk;
  uint64_t size = 0;
  if (utilFileSeekImpl(file, 0, 2, &size) != kOk || utilFileSeekImpl(file, 0, 0, nullptr) != kOk) {
    result = qva::status::kFailure;
  } else if (size > kMaxTextFileBytes) {
    result = fs::kTooLarge;
  } else {
    qva::PoolArray<char> bytes = qva::PoolAllocArray<char>(size + 1, pool);
    char16_t* wide = utilWcsAlloc(size + 1, pool);
    uint32_t got = 0;
    if (!bytes || !wide) {
      result = qva::status::kFailure;
    } else if ((result = utilFileRead(file, bytes.get(), uint32_t(size), &got)) == kOk) {
      // A zero byte inside the file ends the text.
      utilWcsFromStr(wide, bytes.get());
      *text = wide;
      // The caller owns the string now; the null keeps the clean-up below from freeing it.
      wide = nullptr;
    }
    if (wide) utilMemFree(wide, pool);
  }
  utilFileClose(file);
  return result;
}

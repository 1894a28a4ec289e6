/*
 * Drives IoStream through its kinds: 0 is a buffered file, 1 a raw file, 2 a caller's memory
 * buffer and 3 a host stream. Each test creates a stream, gives it a target by opening, creating
 * or attaching where it needs one, moves data, and closes and frees it. One shared write sequence
 * shows that the kinds produce equal bytes, and the other tests pin down where they differ in
 * limits, seeking and error codes.
 */
#include "util/io_stream.h"

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "util/status.h"

namespace {

using qva::test::MemoryHostStream;
using qva::test::TempDir;
using qva::test::Wide;

// What a writer does with its output: a header, a body, a patch of the header's size field, and the end again.
int32_t WriteSeekPatch(IoStream* stream) {
  // Returns the first nonzero result of a stream call. The codes -100 to -102 are this helper's
  // own and tell which step gave a wrong position although the call succeeded.
  uint32_t done = 0;
  int64_t at = 0;
  const uint8_t header[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  const uint8_t body[] = {'b', 'o', 'd', 'y', 1, 2, 3};
  const uint8_t size[] = {7, 0, 0, 0};
  if (int32_t r = IoStream_Write(stream, header, sizeof header, &done)) return r;
  if (int32_t r = IoStream_Write(stream, body, sizeof body, &done)) return r;
  // Offset 4 is the size field, right after the four letters. The patch writes 7, the length of
  // the body, in little-endian order.
  if (int32_t r = IoStream_Seek(stream, 4, 0, &at); r || at != 4) return r ? r : -100;
  if (int32_t r = IoStream_Write(stream, size, sizeof size, &done)) return r;
  // The patch leaves the position at 8, and header and body end at 8 + 7 = 15. Without this seek
  // the last byte would land inside the body and the output would stay at 15 bytes instead of 16.
  if (int32_t r = IoStream_Seek(stream, 0, 2, &at); r || at != 15) return r ? r : -101;
  if (int32_t r = IoStream_Tell(stream, &at); r || at != 15) return r ? r : -102;
  return IoStream_Write(stream, body, 1, &done);
}

// The 16 bytes after the patch: an 8-byte header whose size field is already 7, the 7-byte body
// and the final 'b'.
const qva::Bytes kExpected = {'R', 'I', 'F', 'F', 7, 0, 0, 0, 'b', 'o', 'd', 'y', 1, 2, 3, 'b'};

TEST(IoStream, OneWriteSeekAndPatchSequenceGivesTheSameBytesEverywhere) {
  TempDir dir;
  for (int32_t kind : {0, 1}) {
    std::u16string path = Wide(dir.Path("out" + std::to_string(kind)));
    IoStream* stream = nullptr;
    ASSERT_EQ(IoStream_CreateWriter(&stream, kind, nullptr), 0);
    ASSERT_EQ(IoStream_CreateFile(stream, path.c_str()), 0);
    if (kind == 1) {
      // A raw file is created for appending, so this kind is only patched after reopening.
      uint32_t done = 0;
      ASSERT_EQ(IoStream_Write(stream, kExpected.data(), uint32_t(kExpected.size()), &done), 0);
    } else {
      EXPECT_EQ(WriteSeekPatch(stream), 0);
    }
    // The file is compared only after closing, because buffered bytes may reach the disk no
    // earlier than that.
    EXPECT_EQ(IoStream_Close(stream), 0);
    IoStream_FreeWriter(stream);
    EXPECT_EQ(qva::test::ReadFile(dir.Path("out" + std::to_string(kind))), kExpected) << kind;
  }

  qva::Bytes buffer(64);
  IoStream* memory = nullptr;
  ASSERT_EQ(IoStream_CreateWriter(&memory, 2, nullptr), 0);
  // A memory stream is opened first and then told its buffer and size; both have to be set before
  // the first write.
  ASSERT_EQ(IoStream_SlotOpen(memory, nullptr, 1), 0);
  ASSERT_EQ(IoStream_Set(memory, qva::stream_qid::kSetBufferMem, {.data{.pointer = buffer.data()}}), 0);
  ASSERT_EQ(IoStream_Set(memory, qva::stream_qid::kSetBufferMemSize, {.data{.u64 = buffer.size()}}), 0);
  EXPECT_EQ(WriteSeekPatch(memory), 0);
  QueryValue size;
  ASSERT_EQ(IoStream_Query(memory, qva::stream_qid::kGetFileSize, &size), 0);
  // The reported size has to be the 16 bytes written, not the 64 of the buffer, or the comparison
  // fails.
  EXPECT_EQ(qva::Bytes(buffer.begin(), buffer.begin() + ptrdiff_t(size.data.u64)), kExpected);
  IoStream_Close(memory);
  IoStream_FreeWriter(memory);

  MemoryHostStream host;
  IoStream* hosted = nullptr;
  ASSERT_EQ(IoStream_CreateWriter(&hosted, 3, nullptr), 0);
  // Attaching the host's stream takes the place of creating a file. The bytes are compared before
  // closing, so the writes must have reached the host by then.
  ASSERT_EQ(IoStream_Attach(hosted, host.stream()), 0);
  EXPECT_EQ(WriteSeekPatch(hosted), 0);
  EXPECT_EQ(host.bytes(), kExpected);
  IoStream_Close(hosted);
  IoStream_FreeWriter(hosted);
}

TEST(IoStream, FullDiskIsReported) {
  IoStream* stream = nullptr;
  ASSERT_EQ(IoStream_CreateWriter(&stream, 0, nullptr), 0);
  ASSERT_EQ(IoStream_CreateFile(stream, u"/dev/full"), 0);
  std::vector<uint8_t> bytes(1 << 16);
  uint32_t done = 0;
  // 64 KiB is too much to be held back in the buffer, so this write itself meets the full device.
  // The single byte further down fits, and its failure shows only on closing.
  EXPECT_EQ(IoStream_Write(stream, bytes.data(), uint32_t(bytes.size()), &done), -1);
  uint8_t byte = 0;
  EXPECT_EQ(IoStream_Write(stream, &byte, 1, &done), 0);  // buffered ...
  EXPECT_NE(IoStream_Close(stream), 0);                   // ... and refused when flushed
  IoStream_FreeWriter(stream);
}

TEST(IoStream, KindsAndDirections) {
  IoStream* stream = nullptr;
  EXPECT_EQ(IoStream_Create(&stream, 3, nullptr, 0, 0), -2);  // a host stream cannot be read
  EXPECT_EQ(stream, nullptr);
  // Kinds 4 and 5 are recognised but unsupported and have their own status, whereas an unknown
  // kind such as 9 gives the general -2.
  EXPECT_EQ(IoStream_Create(&stream, 4, nullptr, 0, 0), qva::status::kRemoteFileUnsupported);
  EXPECT_EQ(IoStream_CreateWriter(&stream, 5, nullptr), qva::status::kRemoteFileUnsupported);
  EXPECT_EQ(IoStream_Create(&stream, 9, nullptr, 0, 0), -2);
  ASSERT_EQ(IoStream_CreateWriter(&stream, 3, nullptr), 0);
  uint8_t byte = 0;
  uint32_t done = 0;
  EXPECT_EQ(IoStream_Read(stream, &byte, 1, &done, 0), -2);  // a writer does not read
  EXPECT_EQ(IoStream_Open(stream, u"x"), qva::status::kNotSupported);
  // No host is attached here, yet creating a file by name succeeds on this kind while opening one
  // is refused.
  EXPECT_EQ(IoStream_CreateFile(stream, u"x"), 0);
  IoStream_FreeWriter(stream);
}

TEST(IoStream, FileReaderKnowsItsSizeAndStaysInside) {
  TempDir dir;
  std::string path = dir.Write("in.bin", std::string(1000, 'x'));
  IoStream* stream = nullptr;
  ASSERT_EQ(IoStream_Create(&stream, 0, nullptr, 0, 0), 0);
  // A failed open leaves the stream usable: the next line opens another file on the same object.
  EXPECT_EQ(IoStream_Open(stream, Wide(dir.Path("none")).c_str()), qva::status::kFileOpenFailure);
  ASSERT_EQ(IoStream_Open(stream, Wide(path).c_str()), 0);
  std::vector<uint8_t> bytes(400);
  uint32_t done = 0;
  ASSERT_EQ(IoStream_Read(stream, bytes.data(), 400, &done, 0), 0);
  QueryValue value;
  ASSERT_EQ(IoStream_Query(stream, qva::stream_qid::kBytesAvailableAhead, &value), 0);
  // 1000 bytes in the file less the 400 read.
  EXPECT_EQ(value.data.u64, 600u);
  int64_t at = 0;
  EXPECT_EQ(IoStream_Seek(stream, 1001, 0, &at), qva::status::kEndOfData);
  // From position 400 the target is 1001, one past the end, although the offset of 601 is itself
  // within the file's size.
  EXPECT_EQ(IoStream_Seek(stream, 601, 1, &at), qva::status::kEndOfData);  // the target, not the offset
  EXPECT_EQ(IoStream_Tell(stream, &at), 0);
  // Neither refused seek moved the position from where the read ended.
  EXPECT_EQ(at, 400);
  ASSERT_EQ(IoStream_Seek(stream, -10, 2, &at), 0);
  EXPECT_EQ(at, 990);

  ASSERT_EQ(IoStream_Query(stream, qva::stream_qid::kGetFileNameLength, &value), 0);
  // The length is in UTF-16 units without the terminator, so the buffer for the name needs one
  // more.
  EXPECT_EQ(value.data.u32, Wide(path).size());
  std::vector<char16_t> name(Wide(path).size() + 1);
  // The size goes in as a count of char16_t units, not bytes.
  value = {.size = uint32_t(name.size()), .data{.pointer = name.data()}};
  ASSERT_EQ(IoStream_Query(stream, qva::stream_qid::kGetFileName, &value), 0);
  EXPECT_EQ(std::u16string(name.data()), Wide(path));
  value.size = uint32_t(name.size() - 1);  // no room for the terminator
  EXPECT_EQ(IoStream_Query(stream, qva::stream_qid::kGetFileName, &value), -1);
  EXPECT_EQ(IoStream_Query(stream, 0x123456, &value), -2);
  EXPECT_EQ(IoStream_Set(stream, qva::stream_qid::kSetHttpAuth, {}), -1);
  IoStream_Close(stream);
  IoStream_Free(stream);
}

TEST(IoStream, MemoryStreamBounds) {
  qva::Bytes buffer(100);
  IoStream* stream = nullptr;
  ASSERT_EQ(IoStream_CreateWriter(&stream, 2, nullptr), 0);
  uint32_t done = 0;
  uint8_t byte = 1;
  ASSERT_EQ(IoStream_SlotOpen(stream, nullptr, 1), 0);
  // Opening alone is not enough for a write; the buffer is set only below.
  EXPECT_EQ(IoStream_Write(stream, &byte, 1, &done), qva::status::kInvalidState);  // no buffer yet
  ASSERT_EQ(IoStream_Set(stream, qva::stream_qid::kSetBufferMem, {.data{.pointer = buffer.data()}}), 0);
  ASSERT_EQ(IoStream_Set(stream, qva::stream_qid::kSetBufferMemSize, {.data{.u64 = 100}}), 0);
  // The file size may not exceed the 100 bytes of the buffer.
  EXPECT_EQ(IoStream_Set(stream, qva::stream_qid::kSetFileSize, {.data{.u64 = 101}}), -2);
  std::vector<uint8_t> bytes(100, 7);
  EXPECT_EQ(IoStream_Write(stream, bytes.data(), 100, &done), 0);
  // The previous write filled the buffer exactly, so one more byte has no room.
  EXPECT_EQ(IoStream_Write(stream, &byte, 1, &done), qva::status::kOutOfMemory);
  int64_t at = 0;
  // Unlike the file reader, a memory stream clamps a target outside its data and succeeds: 500
  // becomes 100 and -5 becomes 0. A target inside is taken as it is, so 30 before the end is 70.
  ASSERT_EQ(IoStream_Seek(stream, 500, 0, &at), 0);
  EXPECT_EQ(at, 100);
  ASSERT_EQ(IoStream_Seek(stream, -5, 0, &at), 0);
  EXPECT_EQ(at, 0);
  ASSERT_EQ(IoStream_Seek(stream, -30, 2, &at), 0);
  EXPECT_EQ(at, 70);
  QueryValue value;
  EXPECT_EQ(IoStream_Query(stream, qva::stream_qid::kBytesAvailableAhead, &value), -1);
  IoStream_Close(stream);
  IoStream_FreeWriter(stream);
}

TEST(IoStream, HostStreamFailures) {
  MemoryHostStream host;
  IoStream* stream = nullptr;
  ASSERT_EQ(IoStream_CreateWriter(&stream, 3, nullptr), 0);
  ASSERT_EQ(IoStream_Attach(stream, host.stream()), 0);
  // The host now takes at most 3 bytes per transfer. A short write counts as a failure, but `done`
  // still tells how much went through.
  host.LimitTransfers(3);
  uint32_t done = 0;
  EXPECT_EQ(IoStream_Write(stream, reinterpret_cast<const uint8_t*>("abcdef"), 6, &done), qva::status::kWriteFailure);
  EXPECT_EQ(done, 3u);
  host.FailSeeks();
  int64_t at = 0;
  EXPECT_EQ(IoStream_Seek(stream, 0, 0, &at), qva::status::kSeekFailure);
  // Once the host refuses seeks, asking for the position fails with the same status.
  EXPECT_EQ(IoStream_Tell(stream, &at), qva::status::kSeekFailure);
  EXPECT_EQ(IoStream_Seek(stream, 0, 5, &at), qva::status::kSeekFailure);
  IoStream_Close(stream);
  IoStream_FreeWriter(stream);
}

}  // namespace

/*
 * Checks the file, directory, log and error-text functions against real files in a temporary
 * folder, mostly by exact return codes. File contents are read back independently of the handle
 * under test, so a call that reports success but writes the wrong bytes is caught too. Several
 * tests preset an output variable, or reuse one, to show what a failing or skipped call does to
 * it.
 */
#include "util/file.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "util/directory.h"
#include "util/error_text.h"
#include "util/log_file.h"
#include "util/memory.h"

namespace {

using qva::test::TempDir;
using qva::test::Wide;

TEST(File, TruncateWithoutWriteAccessLeavesTheFileAlone) {
  TempDir dir;
  std::string path = dir.Write("a.bin", "keep");
  utilFile* file = nullptr;
  EXPECT_EQ(utilFileOpen(Wide(path).c_str(), 16, &file), -21);
  EXPECT_EQ(file, nullptr);
  // The return code alone would not show whether the file had been emptied before the call was
  // refused.
  EXPECT_EQ(qva::AsText(qva::test::ReadFile(path)), "keep");
  EXPECT_EQ(utilFileOpen(Wide(dir.Path("missing")).c_str(), 1, &file), -27);
  EXPECT_EQ(utilFileOpen(Wide(dir.Path()).c_str(), 1, &file), -28);  // a directory
  EXPECT_EQ(utilFileCreate(Wide(path).c_str(), 1, 3, &file), -12);
  // This relies on a.bin still existing from the start of the test.
  EXPECT_EQ(utilFileCreate(Wide(path).c_str(), 2 | 32, 3, &file), -15);  // exclusive
}

TEST(File, WriteSeekPatchAndReadBack) {
  TempDir dir;
  std::u16string path = Wide(dir.Path("out.bin"));
  utilFile* file = nullptr;
  // 19 is 1 | 2 | 16: the same handle has to read and write below.
  ASSERT_EQ(utilFileCreate(path.c_str(), 19, 3, &file), 0);
  uint32_t done = 0;
  ASSERT_EQ(utilFileWrite(file, "0123456789", 10, &done), 0);
  EXPECT_EQ(done, 10u);
  uint64_t at = 99;
  ASSERT_EQ(utilFileSeek(file, 2, 0, &at), 0);
  EXPECT_EQ(at, 2u);
  // This replaces bytes 2 and 3 and leaves the position at 4, so the next read of three bytes
  // gives "456".
  ASSERT_EQ(utilFileWrite(file, "ab", 2, &done), 0);
  char got[8] = {};
  ASSERT_EQ(utilFileRead(file, got, 3, &done), 0);  // a read straight after a write
  EXPECT_EQ(std::string_view(got, done), "456");
  // One byte before the end of the ten is 9, so the read of 8 below can deliver only one byte and
  // leaves the position at 10.
  ASSERT_EQ(utilFileSeek(file, -1, 2, &at), 0);
  EXPECT_EQ(at, 9u);
  ASSERT_EQ(utilFileRead(file, got, 8, &done), 0);  // short at the end, not an error
  EXPECT_EQ(done, 1u);
  int64_t position = 0;
  EXPECT_EQ(utilFileTell(file, &position), 0);
  EXPECT_EQ(position, 10);
  // A seek that is skipped still reports where the file is.
  at = 99;
  // The file is already at 10. The 99 put in `at` beforehand proves that the call sets the value.
  EXPECT_EQ(utilFileSeek(file, 10, 0, &at), 0);
  EXPECT_EQ(at, 10u);
  // The seeks in these tests use origin 0 for the start, 1 for the current position and 2 for the
  // end; 7 is none of them.
  EXPECT_EQ(utilFileSeek(file, 0, 7, &at), -31);
  EXPECT_EQ(utilFileClose(file), 0);
  EXPECT_EQ(qva::AsText(qva::test::ReadFile(dir.Path("out.bin"))), "01ab456789");
}

// A failed seek keeps the true position, so a later seek to 0 is not skipped by mistake.
TEST(File, FailedSeekKeepsThePosition) {
  TempDir dir;
  std::string path = dir.Write("a.bin", "abcdef");
  utilFile* file = nullptr;
  ASSERT_EQ(utilFileOpen(Wide(path).c_str(), 1, &file), 0);
  uint64_t at = 0;
  ASSERT_EQ(utilFileSeek(file, 4, 0, &at), 0);
  // 4 - 10 lies before the start of the file. The read below then yields 'e', the byte at index 4,
  // so the real position is checked as well as the reported one.
  EXPECT_EQ(utilFileSeek(file, -10, 1, &at), -33);
  EXPECT_EQ(at, 4u);
  char byte = 0;
  uint32_t done = 0;
  ASSERT_EQ(utilFileRead(file, &byte, 1, &done), 0);
  EXPECT_EQ(byte, 'e');
  utilFileClose(file);
}

TEST(File, FullDiskIsReported) {
  utilFile* file = nullptr;
  // On Linux, /dev/full opens normally and refuses each write with "no space left on device".
  ASSERT_EQ(utilFileOpen(u"/dev/full", 2, &file), 0);
  // The block is 64 KiB so that the error shows in the write itself and not only when the file is
  // closed.
  std::vector<uint8_t> bytes(1 << 16);
  uint32_t done = 0;
  EXPECT_EQ(utilFileWrite(file, bytes.data(), uint32_t(bytes.size()), &done), -52);
  EXPECT_LT(done, bytes.size());
  utilFileClose(file);
}

TEST(File, ReadAllTextStopsAt32768Bytes) {
  TempDir dir;
  // The two sizes sit on either side of the limit: 32768 bytes are accepted and 32769 are refused.
  std::string fits = dir.Write("fits.txt", std::string(32768, 'a'));
  std::string over = dir.Write("over.txt", std::string(32769, 'a'));
  // These bytes are not valid UTF-8. Each 0xE9 is expected as 0xFFE9, the value of a signed byte
  // widened to 16 bits.
  std::string latin = dir.Write("latin.txt", "\xE9t\xE9");
  char16_t* text = nullptr;
  ASSERT_EQ(utilFileReadAllText(Wide(fits).c_str(), &text, nullptr), 0);
  EXPECT_EQ(std::u16string_view(text).size(), 32768u);
  utilMemFree(text, nullptr);
  // Cleared so that the check after the refused read does not see the pointer just freed.
  text = nullptr;
  EXPECT_EQ(utilFileReadAllText(Wide(over).c_str(), &text, nullptr), -7);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(utilFileReadAllText(Wide(latin).c_str(), &text, nullptr), 0);
  EXPECT_EQ(std::u16string_view(text), u"\xFFE9t\xFFE9");
  utilMemFree(text, nullptr);
  EXPECT_EQ(utilFileReadAllText(Wide(dir.Path("none")).c_str(), &text, nullptr), -71);
  uint64_t size = 0;
  EXPECT_EQ(utilFileSizeByName(Wide(over).c_str(), &size), 0);
  EXPECT_EQ(size, 32769u);
}

TEST(Directory, ListsEveryEntrySortedWithDirectoriesMarked) {
  TempDir dir;
  // The files are written in reverse order, so a listing in order of creation would fail the test.
  dir.Write("b.mkv", "");
  dir.Write("a.mkv", "");
  std::filesystem::create_directory(dir.Path("sub"));
  for (std::string path : {dir.Path(), dir.Path() + "/", dir.Path() + "\\"}) {
    utilDir* listing = nullptr;
    ASSERT_EQ(utilDirOpen(Wide(path).c_str(), &listing), 0) << path;
    std::vector<std::pair<std::u16string, int32_t>> entries;
    // The end of the listing is a successful read with an empty name, so the loop tests both the
    // result and the name.
    utilDirEntry entry;
    while (utilDirReadNext(listing, &entry) == 0 && entry.name[0]) entries.emplace_back(entry.name, entry.is_directory);
    utilDirClose(listing);
    EXPECT_EQ(entries, (std::vector<std::pair<std::u16string, int32_t>>{
                           {u".", 1}, {u"..", 1}, {u"a.mkv", 0}, {u"b.mkv", 0}, {u"sub", 1}}));
  }
  utilDir* missing = nullptr;
  // Opening a missing directory succeeds; the failure appears at the first read, and the listing
  // still has to be closed.
  ASSERT_EQ(utilDirOpen(Wide(dir.Path("none")).c_str(), &missing), 0);
  utilDirEntry entry;
  EXPECT_EQ(utilDirReadNext(missing, &entry), -2);
  EXPECT_EQ(entry.name[0], 0);
  utilDirClose(missing);
}

TEST(LogFile, WritesOnlyIntoAnExistingFile) {
  TempDir dir;
  utilLog* log = nullptr;
  EXPECT_NE(utilLogOpen(Wide(dir.Path("L1log.txt")).c_str(), {1, 0}, &log), 0);
  // After the failed open, printing reports -2, and no file may appear on disk.
  EXPECT_EQ(utilLogPrintf(log, u"x"), -2);
  utilLogClose(&log);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("L1log.txt")));

  std::string path = dir.Write("L1log.txt", "old contents");
  ASSERT_EQ(utilLogOpen(Wide(path).c_str(), {1, 0}, &log), 0);
  EXPECT_EQ(utilLogPrintf(log, u"%s%d", u"a", 5), 0);
  EXPECT_EQ(utilLogClose(&log), 0);
  EXPECT_EQ(log, nullptr);
  // The old contents are gone. What remains is the byte order mark FF FE, then 'a', '5' and a line
  // feed that the log adds, in little-endian UTF-16: 8 bytes.
  EXPECT_EQ(qva::test::ReadFile(path), (qva::Bytes{0xFF, 0xFE, 0x61, 0, 0x35, 0, 0x0A, 0}));

  ASSERT_EQ(utilLogOpen(Wide(path).c_str(), {1, 1}, &log), 0);  // appending writes no second mark
  EXPECT_EQ(utilLogPrintf(log, u"b"), 0);
  utilLogClose(&log);
  // The 8 bytes from before plus 'b' and its line feed, two bytes each, make 12; a second mark
  // would make 14.
  EXPECT_EQ(qva::test::ReadFile(path).size(), 12u);
}

TEST(ErrorText, UnknownCodesReadAsOutOfRange) {
  EXPECT_EQ(std::u16string_view(utilErrorText(12345)), u"Error code out of range");
  EXPECT_EQ(std::u16string_view(utilErrorText(-14349)), u"Memory allocation failure");
  EXPECT_EQ(std::u16string_view(utilErrorText(14338)), u"SetBlock() attempted past end");
  // Pins the size of the code table, so adding or removing a code means changing this number too.
  EXPECT_EQ(qva::UtilErrorCodes().size(), 67u);
}

}  // namespace

/*
 * Runs the container layer with two registered modules, a stub reader and the logging module, and
 * checks what a caller and the disk see. The fixture registers both and moves the process into a
 * temporary directory, where L1log.txt decides whether a trace is written. Two tests send one
 * open, read and close through the layer, without and with that file. The third checks the results
 * of opens that fail.
 */
#include "container/logging_module.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "container/container_layer.h"
#include "container/result_codes.h"
#include "tests/support/files.h"
#include "util/text.h"
#include "util/unicode.h"

namespace {

using qva::test::TempDir;

// A reader for ".txt" names that gives one block "abc"; a name containing "bad" fails to open after handing out
// its handle.
struct FakeReader {
  // Both counters are static and keep their values from one test to the next, so a test must
  // compare against a value taken beforehand.
  static inline int opened = 0;
  static inline int closed = 0;
  static inline uint8_t payload[] = {'a', 'b', 'c'};

  static int32_t Probe(int32_t* score, const char16_t* name, PoolHandle) {
    *score = qva::WideView(name).ends_with(u".txt") ? 100 : 0;
    return 0;
  }
  static int32_t Open(ModuleHandle* out, const char16_t* name, PoolHandle) {
    // The address of the counter serves as a non-null handle; the reader's own functions never
    // look behind it.
    ++opened;
    *out = &opened;
    return utilWcsFindFirst(u"bad", name) >= 0 ? -3 : 0;
  }
  static int32_t Close(ModuleHandle) {
    ++closed;
    return 0;
  }
  static int32_t Read(ModuleHandle, int32_t* type, int32_t* stream, ContainerBlock* block, uintptr_t) {
    *type = 3;
    *stream = 0;
    // Writes three bytes unchecked, so the caller's block must have room for them; ReadOnce asks
    // for 64.
    std::copy(payload, payload + 3, block->data);
    block->size = 3;
    block->time = 12345;
    return 0;
  }
  static constexpr ModuleInfo info = {{1, 0, 1, 0, 0, 1}, u".txt", u"fake read module."};
  static constexpr ModuleFunctionTable functions = {
      .InitModule = [](const ModuleRegistration*) { return 0; },
      .GetModuleInfo = [] { return &info; },
      .ProbeContainer = Probe,
      .OpenContainer = Open,
      .CloseContainer = Close,
      .ReadNextBlock = Read,
  };
  static constexpr ModuleDescriptor descriptor = {14, &info, &functions};
};

class LoggingModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ModuleDescriptor* list[] = {&FakeReader::descriptor, &qva::LoggingModuleDescriptor()};
    ModuleRegistration registration{.modules = list, .count = 2};
    ASSERT_EQ(L1_RegisterModules(&registration), 0);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }
  // Leaves the temporary directory before dir_ is destroyed, as members outlive TearDown.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Opens, reads one block and closes.
  void ReadOnce(const char16_t* name) {
    ContainerHandle* handle = nullptr;
    ASSERT_EQ(L1_OpenContainer(&handle, name, nullptr), 0);
    ContainerBlock block;
    ASSERT_EQ(L1_InitReadBlock(&block, 64), 0);
    int32_t type = 0, stream = -1;
    EXPECT_EQ(L1_ReadNextBlock(handle, &type, &stream, &block, 0), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(L1_SetTitle(handle, 0), QVA_ERR_NULL_MODULE_FUNC);  // the reader has no SetTitle
    L1_FreeReadBlock(&block);
    EXPECT_EQ(L1_CloseContainer(handle), 0);
  }

  TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(LoggingModuleTest, WithoutALogFileNothingIsCreated) {
  ReadOnce(u"file://subs.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("L1log.txt")));
}

TEST_F(LoggingModuleTest, AnExistingLogFileReceivesTheTrace) {
  // An empty file is enough: its existence turns the trace on.
  dir_.Write("L1log.txt", "");
  ReadOnce(u"subs.txt");
  qva::Bytes bytes = qva::test::ReadFile(dir_.Path("L1log.txt"));
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::u16string text;
  // Joins little-endian byte pairs after the two-byte mark: 0x4F 0x00 gives 'O'. An odd last byte
  // would be ignored.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(bytes[i] | bytes[i + 1] << 8);
  EXPECT_TRUE(text.starts_with(u"OpenContainer:\nFile: subs.txt\n\n")) << qva::ToUtf8(text);
  // 891568578 is 0x352441C2, the CRC-32 of the payload "abc".
  EXPECT_NE(text.find(u"Block Data CRC: 891568578\nBlock Time: 12345\nQuvoError: 0\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"CloseContainer Exit:\nQuvoError: 0\n"), std::u16string::npos);
}

TEST_F(LoggingModuleTest, AFailedOpenLeavesNothingOpen) {
  int closed = FakeReader::closed;
  ContainerHandle* handle = nullptr;
  EXPECT_EQ(L1_OpenContainer(&handle, u"bad.txt", nullptr), -3);
  EXPECT_EQ(handle, nullptr);
  // The reader set its handle before returning -3, so the layer has to close it exactly once.
  EXPECT_EQ(FakeReader::closed, closed + 1);
  // The reader's probe scores this name 0, so no module takes it.
  EXPECT_EQ(L1_OpenContainer(&handle, u"movie.avi", nullptr), QVA_ERR_UNSUPPORTED_CONTAINER);
  EXPECT_EQ(L1_OpenContainer(&handle, nullptr, nullptr), -2);
}

}  // namespace

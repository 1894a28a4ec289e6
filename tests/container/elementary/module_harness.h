// Drives an elementary-stream module through its function table, as the container layer does.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/module_interface.h"
#include "tests/support/files.h"
#include "util/byte_order.h"

namespace qva::test {

struct ReadBlock {
  Bytes data;
  // Times and durations count 100-ns units, so a frame at 25 fps lasts 400,000.
  int64_t time = 0;
  int64_t duration = 0;
  bool key = false;
};

// The constructor opens the file, selects title 0 and activates stream 0 of the given type. Check
// the two results before reading, since a failed step only leaves its code there.
class ModuleReader {
 public:
  ModuleReader(const ModuleDescriptor* module, const std::string& path, BlockType type) : f_(*module->functions) {
    std::u16string name = Wide(path);
    open_result = f_.OpenContainer(&handle_, name.c_str(), nullptr);
    // title_result stays -1 here, so a test that checks only that still notices the failed open.
    if (open_result != 0) return;
    title_result = f_.SetTitle(handle_, 0);
    if (title_result == 0) {
      EXPECT_EQ(f_.SetTitleActiveStream(handle_, int32_t(type), 0, 1), 0);
    }
  }
  ~ModuleReader() {
    // A handle is closed even when selecting the title failed.
    if (handle_) {
      EXPECT_EQ(f_.CloseContainer(handle_), 0);
    }
  }
  // A copy would close the same handle twice.
  ModuleReader(const ModuleReader&) = delete;
  ModuleReader& operator=(const ModuleReader&) = delete;

  ModuleHandle handle() const { return handle_; }
  const ModuleFunctionTable& functions() const { return f_; }

  // The next block, or the result that ended reading.
  int32_t Next(ReadBlock& out, uint32_t capacity = 4 << 20) {
    buffer_.resize(capacity);
    ContainerBlock block{.data = buffer_.data(), .capacity = capacity};
    int32_t type = 0, stream = 0;
    int32_t result = f_.ReadNextBlock(handle_, &type, &stream, &block, 0);
    // On failure `out` keeps its former contents.
    if (result != 0) return result;
    // The bytes are copied because the next call reuses the buffer.
    out = {Bytes(buffer_.begin(), buffer_.begin() + block.size), block.time, block.duration,
           (block.flags & kBlockKeyFrame) != 0};
    return 0;
  }

  // Every block up to the end; `end` receives the result that ended reading.
  std::vector<ReadBlock> All(int32_t* end = nullptr, size_t limit = 100000) {
    std::vector<ReadBlock> blocks;
    ReadBlock block;
    int32_t result = 0;
    while (blocks.size() < limit && (result = Next(block)) == 0) blocks.push_back(std::move(block));
    // Stopping at `limit` leaves 0 here, which tells a reader that never ended from one that did.
    if (end) *end = result;
    return blocks;
  }

  int32_t Seek(int64_t* time) { return f_.SetPosition(handle_, 1, 0, time); }

  int32_t open_result = -1;
  int32_t title_result = -1;

 private:
  // Refers to the module's own table, which must outlive the reader.
  const ModuleFunctionTable& f_;
  ModuleHandle handle_ = nullptr;
  Bytes buffer_;
};

}  // namespace qva::test

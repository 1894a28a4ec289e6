// What the AVI reader tests share: a driver for the read module's function table and the blocks it hands out,
// compared with the packets that ffprobe finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "tests/support/probe.h"

namespace qva::test {

struct ReadBlock {
  int32_t kind = 0;
  int32_t index = 0;
  uint32_t size = 0;
  int64_t time = 0;
  bool key = false;
  uint64_t hash = 0;            // of the payload
  std::optional<uint32_t> crc;  // CRC-32 of the payload, when known
};

class AviReadDriver {
 public:
  AviReadDriver();
  ~AviReadDriver();
  const ModuleFunctionTable& table() const { return table_; }
  ModuleHandle handle() const { return handle_; }

  int32_t Open(const std::string& path);
  // Selects the title and activates every stream.
  int32_t Select(int32_t title);
  // Blocks in file order until the end (or `limit`), then the end code in `last`.
  std::vector<ReadBlock> ReadAll(size_t limit = SIZE_MAX);
  std::vector<ReadBlock> ReadStream(int32_t kind, int32_t index, size_t limit = SIZE_MAX);
  int32_t Seek(int32_t kind, int32_t index, int64_t& time);
  int32_t Count(uint32_t qid);
  // SetInfo with a 32-bit value.
  int32_t Set(uint32_t qid, uint32_t value);
  // From now on the blocks start small and grow when the reader asks, as a host's buffer does; a request beyond
  // 256 MB is refused (and kept in peak_request).
  void GrowOnRequest();
  int32_t last = 0;
  uint64_t peak_request = 0;  // the largest size the reader asked a block to grow to

 private:
  const ModuleFunctionTable& table_;
  ModuleHandle handle_ = nullptr;
  std::vector<uint8_t> buffer_;
  bool grows_ = false;
};

// The non-empty packets in file order, as the reader's blocks: kind and index from the stream's place among the
// title's streams (video first, then audio).
std::vector<ReadBlock> ExpectedBlocks(const std::string& path, const std::vector<int32_t>& kinds);
// A text per disagreement in count, kind, size, time (within 0.1 ms), key flag or, where both know it, payload CRC.
std::vector<std::string> Compare(const std::vector<ReadBlock>& got, const std::vector<ReadBlock>& expected);
// Only the blocks of one stream.
std::vector<ReadBlock> OfStream(const std::vector<ReadBlock>& blocks, int32_t kind, int32_t index);

}  // namespace qva::test

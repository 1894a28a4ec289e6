// Drives the Matroska reader through its module function table, and compares what it hands out with ffprobe's
// packets of the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "util/byte_order.h"

namespace qva::test {

// One block as the reader handed it out.
struct ReadFrame {
  int32_t kind = 0;
  int32_t index = 0;
  int64_t time = 0;
  int64_t duration = 0;
  bool key = false;
  uint32_t size = 0;
  uint32_t crc = 0;
};

class MkvReadSession {
 public:
  MkvReadSession() = default;
  ~MkvReadSession();
  MkvReadSession(const MkvReadSession&) = delete;
  MkvReadSession& operator=(const MkvReadSession&) = delete;

  const ModuleFunctionTable& f() const;
  ModuleHandle handle() const { return handle_; }

  // Opens the file, selects the title and activates every stream of it.
  [[nodiscard]] int32_t Open(const std::string& path, int32_t title = 0);
  [[nodiscard]] int32_t SelectTitle(int32_t title);
  int32_t Count(BlockType kind);

  // Every block in file order, or of one stream; `end` gets the result that ended reading.
  std::vector<ReadFrame> ReadAll(int32_t* end = nullptr, size_t limit = 200000);
  std::vector<ReadFrame> ReadStream(BlockType kind, int32_t index, int32_t* end = nullptr, size_t limit = 200000);
  [[nodiscard]] int32_t Next(ReadFrame& frame);
  [[nodiscard]] int32_t NextOf(BlockType kind, int32_t index, ReadFrame& frame);

  [[nodiscard]] int32_t Get(uint32_t qid, QueryValue& value, int32_t index = 0);
  [[nodiscard]] int32_t Set(uint32_t qid, QueryValue value, int32_t index = 0);
  std::string Text(uint32_t qid, int32_t index = 0);  // a wide text query as UTF-8; "" when absent

 private:
  ModuleHandle handle_ = nullptr;
  Bytes buffer_ = Bytes(8 << 20);
};

// ffprobe's packets of a file as reader frames: streams mapped to their kind and index within the kind.
std::vector<ReadFrame> ProbeFrames(const std::string& path);
// The frames of one stream.
std::vector<ReadFrame> OfStream(const std::vector<ReadFrame>& frames, int32_t kind, int32_t index);
// The times of the video key frames that ffprobe reports.
std::vector<int64_t> ProbeKeyTimes(const std::string& path);

// gtest assertions that two frame lists agree in bytes, times, durations and key flags.
// `video_keys`: false where ffprobe's own parser overrides the file's key marks (MPEG-4 part 2 after header
// stripping), which mkvinfo shows as the file has them.
void ExpectSameFrames(const std::vector<ReadFrame>& expected, const std::vector<ReadFrame>& actual,
                      bool video_keys = true);

// The top-level elements of a file and of its first Segment, in file order: id and position.
std::vector<std::pair<uint64_t, size_t>> TopLevel(const Bytes& file);

}  // namespace qva::test

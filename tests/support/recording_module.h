// A writer module that records what it is given, for tests of the container layer and of anything that writes
// through it. Its operation table is static; each container it makes is a RecordingModule that the test owns.
#pragma once

#include <cstdint>
#include <vector>

#include "container/module_interface.h"
#include "util/byte_order.h"

namespace qva::test {

struct WrittenBlock {
  int32_t kind = 0;
  int32_t stream = 0;
  int64_t time = 0;
  int64_t duration = 0;
  uint32_t flags = 0;
  Bytes bytes;
};

class RecordingModule {
 public:
  // The interleave answers of the two writers of this library.
  void AnswerAsAvi();
  void AnswerAsMatroska();

  ModuleHandle handle() { return this; }
  // Module id 13 with every writing slot this module fills.
  static const ModuleDescriptor& Descriptor();
  // What CreateContainer and CreateContainerOnStream hand out next (null: they fail with -3).
  static void SetNextContainer(RecordingModule* module);

  InterleaveInfo video{};
  InterleaveInfo audio{};
  InterleaveInfo subtitle{};
  // The write with this 0-based number answers `fail_code` (the block is recorded all the same).
  int64_t fail_write_at = -1;
  int32_t fail_code = -5;
  // AddStream refuses the stream with this 0-based number with -1.
  int32_t refuse_stream_at = -1;

  std::vector<WrittenBlock> blocks;
  int32_t streams_added = 0;
  int32_t titles_added = 0;
  int32_t selected_title = -1;
  int32_t finished_titles = 0;
  int32_t closed = 0;
};

}  // namespace qva::test

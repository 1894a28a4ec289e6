// The tag builder of the Matroska writer, reached through the module's second table: a caller collects tags, each
// with its targets (tracks by TrackNumber, chapters, editions, attachments by index) and a tree of simple tags,
// and then has them turned into the Tags element of the current title, which is written when the title finishes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "container/module_interface.h"
#include "util/byte_order.h"

namespace qva::mkv {
class MkvWriter;
}

struct MkvSimpleTag {
  std::optional<std::u16string> name;
  std::optional<std::u16string> text;
  std::optional<std::u16string> language;
  qva::Bytes binary;
  uint64_t binary_id = 0;  // TagBinary or TagJPEG
  std::vector<std::unique_ptr<MkvSimpleTag>> children;
};

struct MkvTag {
  std::vector<uint64_t> track_targets;                       // TrackNumbers
  std::vector<std::pair<int32_t, int32_t>> chapter_targets;  // edition index, chapter index
  std::vector<int32_t> edition_targets;
  std::vector<uint32_t> attachment_targets;  // attachment indexes
  std::vector<std::unique_ptr<MkvSimpleTag>> simple_tags;
};

struct MkvTagList {
  qva::mkv::MkvWriter* writer = nullptr;
  std::vector<std::unique_ptr<MkvTag>> tags;
};

namespace qva::mkv {

// The writer behind a module handle, or null.
MkvWriter* MkvWriterFromHandle(ModuleHandle handle);

const ModuleMenuTable& MkvTagBuilderTable();

}  // namespace qva::mkv

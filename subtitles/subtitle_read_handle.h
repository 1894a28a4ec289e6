// One open subtitle file of the subtitle read module: its reader, its renderer, its output mode and its stream
// format. The entry that blocks are read into belongs to the handle, so handles on different threads never meet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "subtitles/subtitle_renderer.h"
#include "subtitles/text_subtitle_read.h"
#include "util/pool_handle.h"

namespace qva {

enum class SubtitleFileKind { kNone, kSrt, kSsa };

// The kind that a file name's extension names (".srt", ".ass", ".ssa", case-sensitive).
[[nodiscard]] SubtitleFileKind SubtitleFileKindOf(const char16_t* name);

class SubtitleReadHandle {
 public:
  explicit SubtitleReadHandle(PoolHandle pool) : pool_(pool) {}

  PoolHandle pool() const { return pool_; }

  // 0, -3 when the file cannot be opened, -10 for an unknown extension or no memory.
  [[nodiscard]] int32_t Open(const char16_t* name);
  void SetActive(int32_t active) { active_ = active; }
  bool active() const { return active_ == 1; }
  [[nodiscard]] int32_t SetPosition(int64_t* time);
  [[nodiscard]] int32_t ReadBlock(ContainerBlock* block);
  [[nodiscard]] int32_t GetInfo(uint32_t qid, QueryValue* value);
  [[nodiscard]] int32_t SetInfo(uint32_t qid, QueryValue* value);

 private:
  // A new reader of the file, opened: 0 or the reader's failure.
  [[nodiscard]] int32_t OpenReader();
  // The entry to hand out next: the one held back from a failed delivery, else the reader's next.
  [[nodiscard]] int32_t NextEntry();
  [[nodiscard]] int32_t ReadTextBlock(ContainerBlock* block);
  [[nodiscard]] int32_t ReadBitmapBlock(ContainerBlock* block);
  bool IsSsaFormat() const;

  PoolHandle pool_;
  SubtitleRenderer renderer_;
  std::u16string file_name_;
  SubtitleFileKind kind_ = SubtitleFileKind::kNone;
  bool text_output_ = false;
  std::unique_ptr<ITextSubtitleRead> reader_;
  int32_t active_ = 0;
  SubtitleStreamFormat format_{};
  TextSubtitleEntry entry_;
  bool entry_pending_ = false;  // entry_ was read but not delivered
};

}  // namespace qva

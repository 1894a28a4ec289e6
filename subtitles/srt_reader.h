// The reader of SubRip files (".srt"). It parses the whole file when it is opened and then serves the cues from
// memory, one per ReadNext, selected by time with Seek.
#pragma once

#include <optional>

#include "subtitles/text_subtitle_read.h"

class CSRTReader final : public ITextSubtitleRead {
 public:
  // At most this many bytes of text per cue (cut at a character boundary), and this many text lines.
  static constexpr size_t kMaxTextBytes = 999;
  static constexpr int kMaxTextLines = 9;

  // kOk; kFailure when the file ends inside a cue, the cues before it kept; kOpenFailure; kOutOfMemory.
  [[nodiscard]] int32_t Open(const char16_t* path) override;
  [[nodiscard]] int32_t ReadNext(TextSubtitleEntry* entry) override;
  [[nodiscard]] int32_t Seek(uint64_t* time) override;
  [[nodiscard]] int32_t GetStreamInfo(SubtitleStreamFormat* format) override;

  [[nodiscard]] static bool IsBlankLine(std::string_view line);
  // The times of a timing line "h:m:s,ms --> h:m:s,ms"; none when it is not one or a time is out of range.
  [[nodiscard]] static std::optional<std::pair<uint64_t, uint64_t>> ParseTimingLine(std::string_view line);

 private:
  enum class CueResult { kCue, kEndOfFile, kCutShort };
  CueResult ReadCue(const std::vector<std::string>& lines, size_t* at, TextSubtitleEntry* entry) const;
};

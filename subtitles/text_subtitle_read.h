// The reader of one text subtitle file: it opens the file by its path, hands out the file's entries one at a time,
// moves its read position by time, describes the file as a SubtitleStreamFormat and, for SSA/ASS, holds the
// codec-private header. `CSRTReader` and `CASSReader` are its two kinds; the subtitle read module reaches them only
// through this interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "container/stream_formats.h"
#include "subtitles/text_lines.h"

// One subtitle entry. Times are 100-ns units.
struct TextSubtitleEntry {
  // UTF-8, or the bytes of an 8-bit file.
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;
  // The part of `text` that is drawn: all of it for SRT, the Text field for SSA/ASS.
  size_t drawn_offset = 0;
  size_t drawn_size = std::string::npos;

  std::string_view DrawnText() const { return std::string_view(text).substr(drawn_offset, drawn_size); }
};

// Results of every reader operation.
namespace text_subtitle_result {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailure = -1;  // malformed data (SRT: the file ended inside a cue)
inline constexpr int32_t kBadArgument = -2;
inline constexpr int32_t kOpenFailure = -3;
inline constexpr int32_t kNoMoreEntries = -9;
inline constexpr int32_t kOutOfMemory = -10;
}  // namespace text_subtitle_result

// Where a time falls among entries kept in file order: before the first start, within entry `index` or in the gap
// just before it, after the last end, or nowhere (entries out of order).
struct CuePlace {
  enum Kind { kBeforeFirst, kAt, kPastLast, kNowhere } kind = kNowhere;
  size_t index = 0;
};
[[nodiscard]] CuePlace FindCueByTime(std::span<const TextSubtitleEntry> cues, uint64_t time);

class ITextSubtitleRead {
 public:
  ITextSubtitleRead() = default;
  ITextSubtitleRead(const ITextSubtitleRead&) = delete;
  ITextSubtitleRead& operator=(const ITextSubtitleRead&) = delete;
  virtual ~ITextSubtitleRead() = default;

  // The next entry, or kNoMoreEntries with an empty entry.
  [[nodiscard]] virtual int32_t ReadNext(TextSubtitleEntry* entry) = 0;
  // time: in, the wanted time; out, the start of the entry that reading goes on with.
  [[nodiscard]] virtual int32_t Seek(uint64_t* time) = 0;
  [[nodiscard]] virtual int32_t GetStreamInfo(SubtitleStreamFormat* format) = 0;
  // Reads the whole file; the file is closed again before this returns.
  [[nodiscard]] virtual int32_t Open(const char16_t* path) = 0;
  // Forgets the file's entries and header.
  virtual void Close() {
    header_.clear();
    cues_.clear();
    read_index_ = 0;
  }

  uint32_t GetCodecPrivateDataSize() const { return static_cast<uint32_t>(header_.size()); }
  const uint8_t* GetCodecPrivateData() const { return header_.empty() ? nullptr : header_.data(); }

 protected:
  // Reads every line of the file, its encoding told by its byte-order mark: kOk, kOpenFailure or kOutOfMemory.
  [[nodiscard]] int32_t ReadLines(const char16_t* path, std::vector<std::string>* lines);

  TextFileEncoding encoding() const { return encoding_; }

  // Copies the cue at the read index and advances it; kNoMoreEntries with an empty entry past the last cue.
  [[nodiscard]] int32_t NextCue(TextSubtitleEntry* entry);
  // Moves the read index to the cue that `place` names.
  void MoveTo(const CuePlace& place, uint64_t* time);

  std::vector<uint8_t> header_;
  // The file's entries in file order, and the index of the one that ReadNext delivers next.
  std::vector<TextSubtitleEntry> cues_;
  size_t read_index_ = 0;

 private:
  TextFileEncoding encoding_ = TextFileEncoding::kUnknown;
};

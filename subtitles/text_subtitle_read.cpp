/*
 * Loads a file whole, splits it into lines, and serves stored cues by position. NextCue and MoveTo
 * share read_index_: the first advances it, the second sets it from a CuePlace such as
 * FindCueByTime returns. Running out of memory while reading, splitting or copying a cue becomes a
 * result code.
 */
#include "subtitles/text_subtitle_read.h"

#include <new>

#include "util/io_stream.h"

namespace {

constexpr uint32_t kReadPiece = 64 * 1024;

// The whole file, through the layer's file stream.
int32_t ReadWholeFile(const char16_t* path, qva::Bytes* content) {
  IoStream* stream = nullptr;
  if (IoStream_Create(&stream, static_cast<int32_t>(IoStreamKind::kFileStream), nullptr, 0, 0) != 0) {
    return text_subtitle_result::kOutOfMemory;
  }
  int32_t result = text_subtitle_result::kOk;
  if (IoStream_Open(stream, path) != 0) {
    result = text_subtitle_result::kOpenFailure;
  } else {
    try {
      for (;;) {
        const size_t have = content->size();
        // Grows by a full piece before the read and shrinks to the bytes delivered after it, so a
        // short read leaves no gap.
        content->resize(have + kReadPiece);
        uint32_t done = 0;
        if (IoStream_Read(stream, content->data() + have, kReadPiece, &done, 0) != 0) {
          result = text_subtitle_result::kOpenFailure;
          // Zero drops the failed piece and also ends the loop below.
          done = 0;
        }
        content->resize(have + done);
        if (done == 0) break;
      }
    } catch (const std::bad_alloc&) {
      // Caught here so that the stream is still closed and freed.
      result = text_subtitle_result::kOutOfMemory;
    }
    IoStream_Close(stream);
  }
  IoStream_Free(stream);
  return result;
}

}  // namespace

int32_t ITextSubtitleRead::ReadLines(const char16_t* path, std::vector<std::string>* lines) {
  if (!path) return text_subtitle_result::kOpenFailure;
  qva::Bytes content;
  const int32_t result = ReadWholeFile(path, &content);
  if (result != text_subtitle_result::kOk) return result;
  encoding_ = qva::DetectTextEncoding(content);
  try {
    *lines = qva::SplitTextLines(content, encoding_);
  } catch (const std::bad_alloc&) {
    return text_subtitle_result::kOutOfMemory;
  }
  return text_subtitle_result::kOk;
}

CuePlace FindCueByTime(std::span<const TextSubtitleEntry> cues, uint64_t time) {
  if (cues.empty()) return {CuePlace::kPastLast, 0};
  if (time < cues.front().start) return {CuePlace::kBeforeFirst, 0};
  if (time > cues.back().end) return {CuePlace::kPastLast, cues.size() - 1};
  // The first match wins, and both ends are inclusive: with cues 10-20 and 20-30, time 20 gives
  // index 0. With 10-20 and 30-40, time 25 gives index 1.
  for (size_t i = 0; i < cues.size(); ++i) {
    if (cues[i].start <= time && time <= cues[i].end) return {CuePlace::kAt, i};
    if (i + 1 < cues.size() && cues[i].end < time && time < cues[i + 1].start) return {CuePlace::kAt, i + 1};
  }
  return {};
}

int32_t ITextSubtitleRead::NextCue(TextSubtitleEntry* entry) {
  if (read_index_ >= cues_.size()) {
    *entry = {};
    return text_subtitle_result::kNoMoreEntries;
  }
  try {
    *entry = cues_[read_index_];
  } catch (const std::bad_alloc&) {
    return text_subtitle_result::kOutOfMemory;
  }
  // Advanced only after the copy succeeded, so a failed call can be repeated for the same cue.
  ++read_index_;
  return text_subtitle_result::kOk;
}

void ITextSubtitleRead::MoveTo(const CuePlace& place, uint64_t* time) {
  // The index must name an existing cue; an empty list yields index 0, which does not.
  read_index_ = place.index;
  *time = cues_[place.index].start;
}

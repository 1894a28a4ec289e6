#include "subtitles/srt_reader.h"

#include <new>

#include "subtitles/subtitle_text.h"
#include "subtitles/text_scan.h"
#include "util/byte_order.h"

namespace {

using namespace text_subtitle_result;

constexpr uint32_t kSrtCanvasWidth = 640;
constexpr uint32_t kSrtCanvasHeight = 480;

}  // namespace

bool CSRTReader::IsBlankLine(std::string_view line) { return qva::IsBlankText(line); }

std::optional<std::pair<uint64_t, uint64_t>> CSRTReader::ParseTimingLine(std::string_view line) {
  qva::TextScan scan(line);
  int64_t field[8] = {};
  for (int i = 0; i < 8; ++i) {
    const std::optional<int64_t> number = scan.Number();
    if (!number) return std::nullopt;
    field[i] = *number;
    const bool separated =
        i == 7 || (i % 4 == 3 ? (scan.SkipBlanks(), scan.Literal('-') && scan.Literal('-') && scan.Literal('>'))
                              : scan.Literal(i % 4 == 2 ? ',' : ':'));
    if (!separated) return std::nullopt;
  }
  const auto start = qva::ClockToHundredNs(field[0], field[1], field[2], field[3], 1000);
  const auto end = qva::ClockToHundredNs(field[4], field[5], field[6], field[7], 1000);
  if (!start || !end) return std::nullopt;
  return std::pair{*start, std::max(*start, *end)};
}

// Cues are "index line, timing line, text lines, blank line"; a cue without its index line is read too, as the
// engine's own SRT parser muxes it.
CSRTReader::CueResult CSRTReader::ReadCue(const std::vector<std::string>& lines, size_t* at,
                                          TextSubtitleEntry* entry) const {
  for (;;) {
    while (*at < lines.size() && IsBlankLine(lines[*at])) ++*at;
    if (*at >= lines.size()) return CueResult::kEndOfFile;
    std::optional<std::pair<uint64_t, uint64_t>> times = ParseTimingLine(lines[*at]);
    if (!times) {
      ++*at;  // the index line
      if (*at >= lines.size()) return CueResult::kCutShort;
      times = ParseTimingLine(lines[*at]);
    }
    ++*at;
    if (!times) continue;  // the line after it is taken as the next index line

    entry->start = times->first;
    entry->end = times->second;
    entry->text.clear();
    for (int count = 0; *at < lines.size() && !IsBlankLine(lines[*at]); ++*at, ++count) {
      if (count >= kMaxTextLines || entry->text.size() >= kMaxTextBytes) continue;
      if (count > 0) entry->text += '\n';
      entry->text += lines[*at];
    }
    entry->text = qva::CutAtCharacter(entry->text, kMaxTextBytes);
    if (!entry->text.empty() && entry->text.back() == '\n') entry->text.pop_back();
    if (!entry->text.empty()) return CueResult::kCue;
  }
}

int32_t CSRTReader::Open(const char16_t* path) {
  Close();
  std::vector<std::string> lines;
  const int32_t read = ReadLines(path, &lines);
  if (read != kOk) return read;
  try {
    size_t at = 0;
    for (TextSubtitleEntry entry;;) {
      const CueResult result = ReadCue(lines, &at, &entry);
      if (result == CueResult::kEndOfFile) break;
      if (result == CueResult::kCutShort) return kFailure;
      cues_.push_back(std::move(entry));
      entry = {};
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return kOk;
}

int32_t CSRTReader::ReadNext(TextSubtitleEntry* entry) { return entry ? NextCue(entry) : kBadArgument; }

int32_t CSRTReader::Seek(uint64_t* time) {
  if (!time) return kBadArgument;
  const CuePlace place = FindCueByTime(cues_, *time);
  switch (place.kind) {
    case CuePlace::kBeforeFirst:
    case CuePlace::kAt: MoveTo(place, time); return kOk;
    case CuePlace::kPastLast:
      read_index_ = place.index;
      *time = UINT64_MAX;
      return kNoMoreEntries;
    case CuePlace::kNowhere: break;
  }
  return kOk;
}

int32_t CSRTReader::GetStreamInfo(SubtitleStreamFormat* format) {
  if (!format) return kBadArgument;
  *format = SubtitleStreamFormat{.kind = 0,
                                 .width = kSrtCanvasWidth,
                                 .height = kSrtCanvasHeight,
                                 .bit_count = 4,
                                 .handler = qva::FourCc("QUVO"),
                                 .compression = qva::FourCc("QVTX"),
                                 .image_size = kSrtCanvasWidth * kSrtCanvasHeight / 2};
  return kOk;
}

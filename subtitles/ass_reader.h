// The reader of SubStation Alpha scripts, both generations: SSA (".ssa", "[V4 Styles]") and Advanced SSA (".ass",
// "[V4+ Styles]"). It reads the whole script at Open, keeps the beginning of the file up to the events' Format line
// as the codec-private header, and turns each Dialogue line into an entry whose text is the event in the block
// layout that Matroska stores for SSA/ASS tracks: the read order, then every field of the Format line except Start
// and End, separated by commas.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "subtitles/text_subtitle_read.h"

// One column of a Format line. A name that the section does not know keeps its place, with a slot behind the known
// columns' slots: the columns after it still meet their values, and an entry still lines up with the Format line.
struct AssFormatField {
  std::string name;
  size_t index = 0;  // the slot of this column's value in a line's field array
};
using AssFormatList = std::vector<AssFormatField>;

// An event's Text field as the layout draws it: the line breaks \N and \n become line ends, \h a blank, and
// override blocks in braces are left out.
[[nodiscard]] std::string AssDrawnText(std::string_view text);

// One value per script-info key: Title, Original Script, Original Translation, Original Editing, Original Timing,
// Synch Point, Script Updated By, Update Details, ScriptType, Collisions, PlayResX, PlayResY, PlayDepth, Timer,
// WrapStyle.
using AssScriptInfo = std::array<std::string, 15>;

class CASSReader final : public ITextSubtitleRead {
 public:
  static constexpr size_t kStyleFieldCount = 25;
  static constexpr size_t kEventFieldCount = 12;
  static constexpr size_t kEventStart = 1;
  static constexpr size_t kEventEnd = 2;
  static constexpr size_t kEventText = 9;
  static constexpr uint32_t kFormatSsa = 0x415353;  // "SSA" and a zero byte
  static constexpr uint32_t kFormatAss = 0x535341;  // "ASS" and a zero byte

  // The known columns' slots first (kStyleFieldCount or kEventFieldCount), then one per unknown column.
  using StyleFields = std::vector<std::string>;
  using EventFields = std::vector<std::string>;

  [[nodiscard]] int32_t Open(const char16_t* path) override;
  void Close() override;
  // Events whose times are missing or out of range are passed over.
  [[nodiscard]] int32_t ReadNext(TextSubtitleEntry* entry) override;
  [[nodiscard]] int32_t Seek(uint64_t* time) override;
  [[nodiscard]] int32_t GetStreamInfo(SubtitleStreamFormat* format) override;

  uint32_t format_code() const { return format_code_; }

  // "h:m:s.cs" (or "h:m:s:cs") in 100-ns units (numbers that the text lacks count as 0); none for an empty or
  // out-of-range time.
  [[nodiscard]] static std::optional<uint64_t> ParseTime(std::string_view text);

 private:
  enum class Section { kNone, kScriptInfo, kStyles, kEvents, kFonts, kGraphics };

  // Results of the section parsers.
  static constexpr int32_t kAccepted = 0;
  static constexpr int32_t kRefused = -1;

  void ReadScript(const std::vector<std::string>& lines);
  std::optional<Section> SectionHeader(std::string_view line);
  void ParseScriptInfoLine(std::string_view line);
  int32_t ParseStyleLine(std::string_view line);
  int32_t ParseEventsLine(std::string_view line);
  // The events with usable times become the cues.
  void MakeEntries();

  AssScriptInfo script_info_;
  // A Dialogue line is read by the [Events] Format line before it: a script may change its Format midway.
  struct Event {
    EventFields fields;
    size_t format = 0;  // into event_formats_
  };

  std::vector<StyleFields> styles_;
  std::vector<Event> events_;
  AssFormatList style_format_;
  std::vector<AssFormatList> event_formats_;
  uint32_t format_code_ = 0;
};

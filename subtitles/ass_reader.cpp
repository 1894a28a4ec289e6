/*
 * Reads an ASS or SSA script into timed cues. Open fetches the lines, ReadScript sends each to the
 * parser of its section, and MakeEntries turns the collected events into cues_, which ReadNext and
 * Seek serve. A Format line has to come before the lines it describes, since it maps their columns
 * to fixed slots. Fields are stored by slot, but a cue's text lists them in the column order of
 * the file.
 */
#include "subtitles/ass_reader.h"

#include <algorithm>
#include <new>

#include "subtitles/ass_keyword_table.h"
#include "subtitles/text_scan.h"
#include "util/byte_order.h"

namespace {

using namespace text_subtitle_result;

// Ties a column name to its slot in a field array, wherever the script places that column.
struct AssColumn {
  std::string_view name;
  size_t index;
};

// The slots run from 0 to 24 without a gap, which makes the table's length the first slot free for
// an unknown column. A new entry has to keep that.
constexpr AssColumn kStyleColumns[] = {
    {"Name", 0},           {"Fontname", 1},     {"Fontsize", 2},      {"PrimaryColour", 3}, {"SecondaryColour", 4},
    {"TertiaryColour", 5}, {"BackColour", 6},   {"OutlineColour", 7}, {"Bold", 8},          {"Italic", 9},
    {"Underline", 10},     {"StrikeOut", 11},   {"ScaleX", 12},       {"ScaleY", 13},       {"Spacing", 14},
    {"Angle", 15},         {"BorderStyle", 16}, {"Outline", 17},      {"Shadow", 18},       {"Alignment", 19},
    {"MarginL", 20},       {"MarginR", 21},     {"MarginV", 22},      {"AlphaLevel", 23},   {"Encoding", 24},
};

// MakeEntries reaches Start, End and Text through the kEvent constants, which must agree with the
// slots here.
constexpr AssColumn kEventColumns[] = {
    {"Marked", 0},  {"Start", 1},   {"End", 2},    {"Style", 3}, {"Name", 4},   {"MarginL", 5},
    {"MarginR", 6}, {"MarginV", 7}, {"Effect", 8}, {"Text", 9},  {"Layer", 10}, {"Actor", 11},
};

// The script-info keys in the order they are tested, each with its slot.
constexpr std::pair<AssKeyword, size_t> kScriptInfoKeys[] = {
    {AssKeyword::kTitle, 0},           {AssKeyword::kOriginalScript, 1}, {AssKeyword::kOriginalTranslation, 2},
    {AssKeyword::kOriginalEditing, 3}, {AssKeyword::kOriginalTiming, 4}, {AssKeyword::kSynchPoint, 5},
    {AssKeyword::kScriptUpdatedBy, 6}, {AssKeyword::kUpdateDetails, 7},  {AssKeyword::kScriptType, 8},
    {AssKeyword::kCollisions, 9},      {AssKeyword::kPlayResX, 10},      {AssKeyword::kPlayResY, 11},
    {AssKeyword::kPlayDepth, 12},      {AssKeyword::kTimer, 13},         {AssKeyword::kWrapStyle, 14},
};

// Case counts here, unlike in the comparison of section headers.
bool StartsWith(std::string_view line, AssKeyword keyword) { return line.starts_with(AssKeywordText(keyword)); }

// Drops spaces only; tabs stay.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A Format line's names (blanks removed, split at commas); unknown names keep their place with slots from
// kCount on, empty ones are dropped.
template <size_t kCount>
AssFormatList ParseFormat(std::string_view text, const AssColumn (&columns)[kCount]) {
  AssFormatList format;
  const std::string names = WithoutBlanks(text);
  size_t next_unknown_slot = kCount;
  // The bound is inclusive so that the pass with `start` at the end still runs; `start` then
  // becomes size + 1 and the loop stops.
  for (size_t start = 0; start <= names.size();) {
    const size_t end = std::min(names.find(',', start), names.size());
    const std::string_view name = std::string_view(names).substr(start, end - start);
    if (!name.empty()) {
      const auto known = std::ranges::find(columns, name, &AssColumn::name);
      // With the event columns, "Layer, Foo, Text" gives slots 10, 12 and 9: Foo is unknown and
      // takes the first slot after the table.
      const size_t index = known != std::end(columns) ? known->index : next_unknown_slot++;
      format.push_back(AssFormatField{.name = std::string(name), .index = index});
    }
    start = end + 1;
  }
  return format;
}

// Values separated by commas, one per column; the last column takes the rest of the line, commas included. The
// array has the known columns' kCount slots and those of the unknown ones.
template <size_t kCount>
std::vector<std::string> SplitFields(std::string_view text, const AssFormatList& format) {
  // Room for the highest unknown slot, and never less than kCount, so the fixed slots can be
  // indexed even when the Format line omits their columns; those stay empty.
  size_t slots = kCount;
  for (const AssFormatField& field : format) slots = std::max(slots, field.index + 1);
  std::vector<std::string> fields(slots);
  for (size_t i = 0; i < format.size(); ++i) {
    std::string_view value = text;
    // Only the last column keeps its commas: a final Text of "Well, yes" arrives whole.
    if (i + 1 < format.size()) {
      const size_t comma = text.find(',');
      value = text.substr(0, comma);
      // Once the commas run out, the remaining columns get empty strings.
      text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    } else {
      text = {};
    }
    // When a Format line names a known column twice, both share a slot and the later value wins.
    fields[format[i].index] = std::string(value);
  }
  return fields;
}

}  // namespace

// Gives the text as shown on screen: override blocks in braces vanish, \N and \n become line
// breaks and \h a blank. "{\i1}Hi\Nyou" becomes "Hi" and "you" on two lines. Other backslashes are
// kept.
std::string AssDrawnText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '{') {
      const size_t close = text.find('}', i);
      // A brace that is never closed falls through and is copied as ordinary text.
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n' || text[i + 1] == 'h')) {
      // The increment consumes the letter after the backslash, which would otherwise be copied on
      // the next turn.
      out += text[++i] == 'h' ? ' ' : '\n';
      continue;
    }
    out += c;
  }
  return out;
}

// Fills the parts from the hours down and leaves those not reached at 0: "0:00:04.56" gives 0, 0,
// 4 and 56, while "1:02" is one hour and two minutes. Text after the last part read is ignored.
std::optional<uint64_t> CASSReader::ParseTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  qva::TextScan scan(text);
  int64_t part[4] = {};
  // Players also read a colon before the hundredths: "0:00:04:56" is 4.56 s.
  constexpr char kSeparators[] = {':', ':', '.'};
  for (int i = 0; i < 4; ++i) {
    const std::optional<int64_t> number = scan.Number();
    if (!number) break;
    part[i] = *number;
    if (i < 3 && !scan.Literal(kSeparators[i]) && (i != 2 || !scan.Literal(':'))) break;
  }
  return qva::ClockToHundredNs(part[0], part[1], part[2], part[3], 100);
}

// Also records the script kind: each styles header sets format_code_, so the last one decides.
std::optional<CASSReader::Section> CASSReader::SectionHeader(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  constexpr std::pair<AssKeyword, Section> kHeaders[] = {
      {AssKeyword::kScriptInfoSection, Section::kScriptInfo}, {AssKeyword::kV4PlusStylesSection, Section::kStyles},
      {AssKeyword::kV4StylesSection, Section::kStyles},       {AssKeyword::kEventsSection, Section::kEvents},
      {AssKeyword::kFontsSection, Section::kFonts},           {AssKeyword::kGraphicsSection, Section::kGraphics},
  };
  for (const auto& [keyword, section] : kHeaders) {
    if (!EqualsIgnoringCase(line, AssKeywordText(keyword))) continue;
    if (keyword == AssKeyword::kV4PlusStylesSection) format_code_ = kFormatAss;
    if (keyword == AssKeyword::kV4StylesSection) format_code_ = kFormatSsa;
    return section;
  }
  return std::nullopt;
}

void CASSReader::ParseScriptInfoLine(std::string_view line) {
  for (const auto& [keyword, slot] : kScriptInfoKeys) {
    // The first key in table order that begins the line takes it, and a later line with the same
    // key replaces the value.
    if (!StartsWith(line, keyword)) continue;
    // The second blank-delimited word.
    size_t at = line.find(' ');
    while (at < line.size() && line[at] == ' ') ++at;
    const std::string_view rest = at < line.size() ? line.substr(at) : std::string_view();
    // Keeps one word: "PlayResX: 384" stores "384". A line without a blank stores an empty value.
    script_info_[slot] = std::string(rest.substr(0, rest.find(' ')));
    return;
  }
}

// A new Format line replaces the previous one for the styles that follow; a style before any
// usable Format line is refused.
int32_t CASSReader::ParseStyleLine(std::string_view line) {
  if (StartsWith(line, AssKeyword::kFormat)) {
    style_format_ = ParseFormat(line.substr(AssKeywordText(AssKeyword::kFormat).size()), kStyleColumns);
    return kAccepted;
  }
  if (!StartsWith(line, AssKeyword::kStyle) || style_format_.empty()) return kRefused;
  // Blanks inside values go too, so the font "Times New Roman" is stored as "TimesNewRoman".
  const std::string compact = WithoutBlanks(line);
  styles_.push_back(
      SplitFields<kStyleFieldCount>(std::string_view(compact).substr(compact.find(':') + 1), style_format_));
  return kAccepted;
}

int32_t CASSReader::ParseEventsLine(std::string_view line) {
  if (StartsWith(line, AssKeyword::kFormat)) {
    // Appended rather than replaced, because events already read still refer to the earlier
    // formats.
    event_formats_.push_back(ParseFormat(line.substr(AssKeywordText(AssKeyword::kFormat).size()), kEventColumns));
    return kAccepted;
  }
  if (!StartsWith(line, AssKeyword::kDialogue) || event_formats_.empty() || event_formats_.back().empty())
    return kRefused;
  line.remove_prefix(AssKeywordText(AssKeyword::kDialogue).size());
  // Drops just the one blank after the keyword; the values keep theirs, unlike in styles.
  if (line.starts_with(' ')) line.remove_prefix(1);
  // The format is kept as an index, which stays valid when event_formats_ grows.
  events_.push_back(
      Event{.fields = SplitFields<kEventFieldCount>(line, event_formats_.back()), .format = event_formats_.size() - 1});
  return kAccepted;
}

void CASSReader::ReadScript(const std::vector<std::string>& lines) {
  Section section = Section::kNone;
  std::string header;
  bool header_fixed = false;
  for (const std::string& line : lines) {
    // Collected before the comment test, so blank and comment lines are part of the header.
    if (!header_fixed) header.append(line).push_back('\n');
    if (line.empty() || StartsWith(line, AssKeyword::kCommentBang) || StartsWith(line, AssKeyword::kCommentSemicolon)) {
      continue;
    }
    if (const std::optional<Section> selected = SectionHeader(line)) {
      section = *selected;
      continue;
    }
    switch (section) {
      case Section::kNone: return;  // content before any section header ends the script
      case Section::kScriptInfo: ParseScriptInfoLine(line); break;
      // A refused line is skipped without ending the script.
      case Section::kStyles: (void)ParseStyleLine(line); break;
      case Section::kEvents:
        // The first accepted line of the section is a Format line, as dialogue is refused before
        // one. The header thus ends with that line, and without one header_ is not assigned.
        if (ParseEventsLine(line) == kAccepted && !header_fixed) {
          header_fixed = true;
          header_.assign(header.begin(), header.end());
        }
        break;
      case Section::kFonts:
      case Section::kGraphics: break;
    }
  }
}

void CASSReader::MakeEntries() {
  for (size_t order = 0; order < events_.size(); ++order) {
    const EventFields& fields = events_[order].fields;
    const std::optional<uint64_t> start = ParseTime(fields[kEventStart]);
    const std::optional<uint64_t> end = ParseTime(fields[kEventEnd]);
    // An event without both times is left out; a column missing from the Format line reads as
    // empty text and counts as no time.
    if (!start || !end) continue;
    // The number is the event's place among all events, including those left out. An end before
    // the start is raised to the start, giving a cue of zero length.
    TextSubtitleEntry entry{.text = std::to_string(order), .start = *start, .end = std::max(*start, *end)};
    // Stands when the format has no Text column: an empty drawn part behind the number.
    entry.drawn_offset = entry.text.size();
    entry.drawn_size = 0;
    // With the columns Layer, Start, End, Style, Text, a first event of layer 0, style Default and
    // text "Hi" becomes "0,0,Default,Hi", its drawn part at offset 12 with size 2. The times are
    // left out because the entry holds them as numbers.
    for (const AssFormatField& field : event_formats_[events_[order].format]) {
      if (field.index == kEventStart || field.index == kEventEnd) continue;
      entry.text += ',';
      if (field.index == kEventText) {
        entry.drawn_offset = entry.text.size();
        entry.drawn_size = fields[kEventText].size();
      }
      entry.text += fields[field.index];
    }
    cues_.push_back(std::move(entry));
  }
}

int32_t CASSReader::Open(const char16_t* path) {
  Close();
  std::vector<std::string> lines;
  const int32_t read = ReadLines(path, &lines);
  if (read != kOk) return read;
  try {
    ReadScript(lines);
    MakeEntries();
  } catch (const std::bad_alloc&) {
    // Drops what was read so far, so a failed Open leaves no half-filled script.
    Close();
    return kOutOfMemory;
  }
  return kOk;
}

void CASSReader::Close() {
  ITextSubtitleRead::Close();
  script_info_ = {};
  styles_.clear();
  events_.clear();
  style_format_.clear();
  event_formats_.clear();
  // Back to "no styles section seen", on which GetStreamInfo fails.
  format_code_ = 0;
}

int32_t CASSReader::ReadNext(TextSubtitleEntry* entry) { return entry ? NextCue(entry) : kFailure; }

// The rule of the SRT reader: the entry whose span holds the time, or after a gap the next one; -1 past the last
// entry, and when the entries are out of order and none is found.
int32_t CASSReader::Seek(uint64_t* time) {
  if (!time || cues_.empty()) return kFailure;
  const CuePlace place = FindCueByTime(cues_, *time);
  // Other outcomes of the search fail before MoveTo, so a failed seek does not move the reading
  // place.
  if (place.kind != CuePlace::kBeforeFirst && place.kind != CuePlace::kAt) return kFailure;
  MoveTo(place, time);
  return kOk;
}

int32_t CASSReader::GetStreamInfo(SubtitleStreamFormat* format) {
  if (!format) return kBadArgument;
  *format = SubtitleStreamFormat{.kind = 0};
  // The output is already reset here, so a caller that gets the failure finds no old values in it.
  if (format_code_ == 0) return kFailure;
  format->kind = static_cast<uint8_t>(StreamFormatKind::kSubtitle);
  format->handler = qva::FourCc("QVTX");
  format->compression = format_code_;
  return kOk;
}

// Text subtitle input: SRT or SSA/ASS text arrives in pieces of any size. The format is recognised from the
// start of the text, an SSA/ASS script header becomes the decoder configuration, and the text is cut into timed
// cues whose payloads go through the subtitle fifo to the parser like any other unit. Consumed text is committed
// on the input stream, so the parsers always look at the oldest text not yet used.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "mux/engine.h"
#include "mux/ssa_dialogue.h"
#include "mux/ticks.h"

namespace qva::mux {
namespace {

constexpr int32_t kSrt = 282, kSsa = 283, kAss = 284;

// The text not yet consumed, as far as the input stream hands it out at once.
struct Window {
  std::string_view text;
  bool full = false;   // as large as the stream can hand out: waiting for more cannot help
  bool final = false;  // the input has ended: nothing more will come
  bool ok = true;
};

Window TakeWindow(MuxStream& input, bool final) {
  Window window;
  window.final = final;
  const uint32_t limit = input.max_acquire ? input.max_acquire : input.text_bytes_queued;
  const uint32_t n = std::min(limit, input.text_bytes_queued);
  if (n == 0) return window;
  const uint8_t* bytes = input.input->acquire ? input.input->acquire(input.input, n) : nullptr;
  if (!bytes) {
    // The host announced text that its stream does not hand out (or it has no acquire slot).
    input.instance->host.Error("Unable to read %u bytes of subtitle text from the input stream.", n);
    window.ok = false;
    return window;
  }
  window.text = std::string_view(reinterpret_cast<const char*>(bytes), n);
  window.full = input.max_acquire && n == input.max_acquire;
  return window;
}

void Drop(MuxStream& input, size_t n) {
  if (n == 0) return;
  input.input->commit(input.input, uint32_t(n));
  input.text_bytes_queued -= uint32_t(n);
  while (n > 0 && !input.sub_units.empty()) {
    qva_au_info& front = input.sub_units.front();
    if (front.size > n) {
      front.size -= uint32_t(n);
      break;
    }
    n -= front.size;
    input.sub_units.pop_front();
  }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Offset of the first case-insensitive match of `pattern` at or after `from`, or npos.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0) {
  if (pattern.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && Lower(text[i + k]) == Lower(pattern[k])) ++k;
    if (k == pattern.size()) return i;
  }
  return std::string_view::npos;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && FindNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One line: its text without the line break, and where the next line starts. Only CR and LF end lines. A line
// is complete when its break is seen (a CR at the very end might still be followed by its LF), or at the end of
// the last text.
struct Line {
  std::string_view text;
  size_t next = 0;
};

bool NextLine(const Window& window, size_t at, Line& line) {
  std::string_view text = window.text;
  size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) {
    if (!window.final || at >= text.size()) return false;
    line = {text.substr(at), text.size()};
    return true;
  }
  size_t next = end + 1;
  if (text[end] == '\r') {
    if (next == text.size() && !window.final) return false;
    if (next < text.size() && text[next] == '\n') ++next;
  }
  line = {text.substr(at, end - at), next};
  return true;
}

// "h:m:s" then one of `fraction_marks` and a fraction read as a whole number of `unit_ticks`, however many digits it
// has (as "%d:%d:%d,%d" reads it: "4,5" is 4 s and 5 ms).
bool ParseClock(std::string_view& text, int64_t unit_ticks, std::string_view fraction_marks, int64_t& ticks) {
  constexpr int64_t kLargestField = 1'000'000'000;  // beyond what a 32-bit "%d" holds
  int64_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    text = Trim(text);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
    if (error != std::errc() || parts[i] < 0 || parts[i] > 1'000'000) return false;
    text.remove_prefix(size_t(end - text.data()));
    if (i < 2) {
      if (text.empty() || text.front() != ':') return false;
      text.remove_prefix(1);
    }
  }
  int64_t fraction = 0;
  if (!text.empty() && fraction_marks.find(text.front()) != std::string_view::npos) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fraction);
    if (error != std::errc() || fraction >= kLargestField) return false;
    text.remove_prefix(size_t(end - text.data()));
  }
  ticks = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * kTicksPerSecond + fraction * unit_ticks;
  return true;
}

constexpr std::string_view kSrtFractionMarks = ",.";
// SSA/ASS: players also read a colon before the hundredths ("0:00:04:56" is 4.56 s).
constexpr std::string_view kSsaFractionMarks = ".,:";

// "00:00:01,500 --> 00:00:03,000", with anything after the end time (positions) ignored.
bool ParseSrtTiming(std::string_view line, int64_t& start, int64_t& end) {
  if (!ParseClock(line, kTicksPerSecond / 1000, kSrtFractionMarks, start)) return false;
  line = Trim(line);
  if (line.substr(0, 3) != "-->") return false;
  line.remove_prefix(3);
  return ParseClock(line, kTicksPerSecond / 1000, kSrtFractionMarks, end);
}

// A Dialogue time: "h:mm:ss.cc" and nothing else.
bool ParseSsaTime(std::string_view text, int64_t& ticks) {
  return ParseClock(text, kTicksPerSecond / 100, kSsaFractionMarks, ticks) && Trim(text).empty();
}

bool IsCounter(std::string_view line) {
  line = Trim(line);
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Holds the cue in its place by start. One that starts before a cue already gone on to the writer can no longer
// go before it: it goes next, at its own time.
void HoldCue(MuxStream& input, int64_t start, int64_t end, std::string payload) {
  qva_au_info info{};
  info.time = start;
  info.second_time = end;
  info.size = uint32_t(payload.size());
  info.flag = 1;
  info.time_valid = 1;
  if (start < input.latest_cue_handed_on && !input.late_cue_warned) {
    input.late_cue_warned = true;
    input.instance->host.Warning(
        "A subtitle cue at %.2f s arrives after a later one was written: it goes out at once, out of time order.",
        double(start) / double(kTicksPerSecond));
  }
  auto place = std::upper_bound(input.held_cues.begin(), input.held_cues.end(), start,
                                [](int64_t time, const MuxStream::HeldCue& cue) { return time < cue.info.time; });
  input.held_cues.insert(place, {info, std::move(payload)});
  input.block_counter += 1;
}

// `what` ("A Dialogue line", "An SRT entry") names what is left out; the line is shown as far as a log line holds it.
void WarnUnreadableTimes(MuxStream& input, const char* what, std::string_view line) {
  constexpr int kShown = 120;
  input.instance->host.Warning("%s whose times cannot be read is left out: %.*s", what,
                               int(std::min<size_t>(line.size(), kShown)), line.data());
}

int32_t TooLong(MuxStream& input, const char* what) {
  input.instance->host.Error("A subtitle %s is longer than %u bytes.", what, input.max_acquire);
  return 1;
}

// Cuts complete SRT entries out of the window. 0, or 1 on failure.
int32_t ParseSrt(MuxStream& input, bool final) {
  for (;;) {
    Window window = TakeWindow(input, final);
    if (!window.ok) return 1;
    if (window.text.empty()) return 0;
    size_t at = 0;
    Line line;
    // Blank lines between entries.
    while (NextLine(window, at, line) && IsBlank(line.text)) at = line.next;
    Drop(input, at);
    if (at) continue;
    if (!NextLine(window, 0, line)) return window.full ? TooLong(input, "line") : 0;
    int64_t start = 0, end = 0;
    Line timing = line;
    if (!ParseSrtTiming(timing.text, start, end)) {
      // A counter line must be followed by the timing line; anything else is dropped line by line.
      if (IsCounter(line.text)) {
        if (!NextLine(window, line.next, timing)) return window.full ? TooLong(input, "entry") : 0;
        if (!ParseSrtTiming(timing.text, start, end)) {
          Drop(input, line.next);
          continue;
        }
      } else {
        // A timing line whose times no clock holds: its entry is left out, said once for the line.
        if (line.text.find("-->") != std::string_view::npos)
          WarnUnreadableTimes(input, "An SRT entry", Trim(line.text));
        Drop(input, line.next);
        continue;
      }
    }
    // The text runs to the first blank line.
    size_t text_begin = timing.next, text_end = timing.next, after = timing.next;
    bool complete = false;
    Line text_line;
    while (NextLine(window, after, text_line)) {
      after = text_line.next;
      if (IsBlank(text_line.text)) {
        complete = true;
        break;
      }
      text_end = size_t(text_line.text.data() + text_line.text.size() - window.text.data());
    }
    if (!complete && !window.final) return window.full ? TooLong(input, "entry") : 0;
    std::string_view payload = window.text.substr(text_begin, text_end - text_begin);
    if (!payload.empty() && !IsBlank(payload)) HoldCue(input, start, end, std::string(payload));
    Drop(input, after);
  }
}

// One line of the events: a Format line sets the columns that the Dialogue lines after it are read by; a Dialogue
// line becomes a cue whose payload is a Matroska SSA/ASS block, ReadOrder first. A Dialogue line whose times
// cannot be read is left out with a warning.
void ParseEventLine(MuxStream& input, std::string_view line) {
  constexpr std::string_view kFormat = "format:", kDialogue = "dialogue:";
  line = Trim(line);
  if (StartsNoCase(line, kFormat)) {
    input.ssa_format = ParseSsaEventFormat(line.substr(kFormat.size()));
    return;
  }
  if (!StartsNoCase(line, kDialogue)) return;
  // A script without a Format line (or a host's text without a script header) has the standard columns.
  if (input.ssa_format.empty()) input.ssa_format = StandardSsaEventFormat(input.settings.stream_type == kAss);
  SsaDialogueFields fields;
  int64_t start = 0, end = 0;
  if (!SplitSsaDialogue(input.ssa_format, Trim(line.substr(kDialogue.size())), fields) ||
      !ParseSsaTime(fields.start, start) || !ParseSsaTime(fields.end, end)) {
    WarnUnreadableTimes(input, "A Dialogue line", line);
    return;
  }
  HoldCue(input, start, end, std::to_string(input.read_order++) + ',' + fields.block);
}

// Takes complete lines: Format and Dialogue lines are read, every other line is dropped whole.
int32_t ParseSsa(MuxStream& input, bool final) {
  for (;;) {
    Window window = TakeWindow(input, final);
    if (!window.ok) return 1;
    if (window.text.empty()) return 0;
    size_t at = 0;
    Line line;
    while (NextLine(window, at, line)) {
      ParseEventLine(input, line.text);
      at = line.next;
    }
    if (at == 0) return window.full ? TooLong(input, "line") : 0;
    Drop(input, at);
  }
}

// Where recognition starts: after a UTF-8 byte-order mark and blank lines.
size_t SkipLeadIn(std::string_view text) {
  size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  return at;
}

int32_t ParseHeader(MuxStream& input, bool final) {
  Window window = TakeWindow(input, final);
  if (!window.ok) return 1;
  const size_t lead = SkipLeadIn(window.text);
  std::string_view text = window.text.substr(lead);
  const int32_t given = input.settings.stream_type;
  // What may still become a byte-order mark or a script's first line waits for more text.
  constexpr std::string_view kBom = "\xEF\xBB\xBF", kScriptInfo = "[script info]";
  if (!window.final && !window.full) {
    if (lead == 0 && text.size() < kBom.size() && kBom.substr(0, text.size()) == text) return 0;
    if (text.size() < kScriptInfo.size() && StartsNoCase(kScriptInfo, text)) return 0;
  }
  if (StartsNoCase(text, "[script info]")) {
    if (given == kSrt) {
      input.header_done = true;
      return 0;
    }
    size_t events = FindNoCase(text, "[events]");
    if (events == std::string_view::npos) {
      if (window.full || text.size() > kMaxConfigSize) return TooLong(input, "script header");
      return 0;
    }
    std::string_view header = text.substr(0, events);
    int32_t type = given;
    if (type == 0) {
      if (FindNoCase(header, "scripttype: v4.00+") != std::string_view::npos ||
          FindNoCase(header, "scripttype:v4.00+") != std::string_view::npos ||
          FindNoCase(header, "[v4+ styles]") != std::string_view::npos)
        type = kAss;
      else if (FindNoCase(header, "scripttype: v4.00") != std::string_view::npos ||
               FindNoCase(header, "scripttype:v4.00") != std::string_view::npos ||
               FindNoCase(header, "[v4 styles]") != std::string_view::npos)
        type = kSsa;
      else
        return 0;  // not a script this library knows; the end of the input reports it
    }
    // The CodecPrivate runs on to the [Events] header and the Format line of the blocks, in the script's line
    // ends; the script's own Format line only tells how its Dialogue lines are read.
    const bool ass = type == kAss;
    const std::string format_lines =
        SsaBlockFormatLines(ass, header.find("\r\n") != std::string_view::npos ? "\r\n" : "\n");
    if (header.size() + format_lines.size() > kMaxConfigSize) return TooLong(input, "script header");
    input.config.assign(header.begin(), header.end());
    input.config.insert(input.config.end(), format_lines.begin(), format_lines.end());
    input.settings.config = input.config.data();
    input.settings.config_size = uint16_t(input.config.size());
    input.settings.format = input.format_copy;
    input.settings.stream_type = type;
    input.init.stream_type = uint32_t(type);
    input.header_done = true;
    Drop(input, lead + events);
    return 0;
  }
  if (given != 0) {
    input.header_done = true;  // the host named the type; its text has no script header
    return 0;
  }
  if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    if (text.find("-->") != std::string_view::npos) {
      input.settings.format = input.format_copy;
      input.settings.stream_type = kSrt;
      input.init.stream_type = kSrt;
      input.header_done = true;
      Drop(input, lead);
      return 0;
    }
    if (window.full) return TooLong(input, "entry");
  } else if (!text.empty() || window.full) {
    input.header_done = !text.empty();  // neither SRT nor a script: nothing will be recognised
  }
  return 0;
}

}  // namespace

int32_t MuxParseSsaHeader(MuxStream& input) { return input.header_done ? 0 : ParseHeader(input, false); }

int32_t MuxParseSubtitleText(MuxStream& input) {
  int32_t result = 0;
  switch (input.settings.stream_type) {
    case kSrt: result = ParseSrt(input, false); break;
    case kSsa:
    case kAss: result = ParseSsa(input, false); break;
    default: break;
  }
  if (result == 0) MuxReleaseCues(input);
  return result;
}

int32_t MuxFlushSubtitleText(MuxStream& input) {
  if (!input.header_done && ParseHeader(input, true)) return 1;
  int32_t result = 0;
  switch (input.settings.stream_type) {
    case kSrt: result = ParseSrt(input, true); break;
    case kSsa:
    case kAss: result = ParseSsa(input, true); break;
    default: break;
  }
  if (result) return 1;
  MuxSettleSubtitleText(input);
  return 0;
}

void MuxSettleSubtitleText(MuxStream& input) {
  if (input.text_bytes_queued) Drop(input, input.text_bytes_queued);  // blanks or an incomplete last entry
  MuxReleaseCues(input);
}

bool MuxReleaseCues(MuxStream& input) {
  // In file mode the cues wait for the end of the text, which may list them in any order.
  if (input.instance->file_mode && input.state == InputState::kLive) return false;
  if (!input.sub_fifo || input.held_cues.empty()) return false;
  // The earliest held cue goes on once the one before it has gone to the writer: a cue that arrives meanwhile
  // may still go before the rest.
  if (!input.au_infos.empty() || !input.aus.empty()) return false;
  auto& cue = input.held_cues.front();
  if (input.sub_fifo->ring().Writable() < cue.payload.size()) return false;
  bufstream_tt* fifo = input.sub_fifo->writer();
  fifo->transfer(fifo, reinterpret_cast<uint8_t*>(cue.payload.data()), uint32_t(cue.payload.size()));
  input.au_infos.push_back(cue.info);
  input.latest_cue_handed_on = std::max(input.latest_cue_handed_on, cue.info.time);
  input.held_cues.pop_front();
  return true;
}

}  // namespace qva::mux

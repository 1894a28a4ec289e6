// Text subtitles arrive in pieces of any size; the cues that come out must not depend on where the text is cut.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mux/engine.h"
#include "tests/support/error_capture.h"

namespace qva::mux {
namespace {

struct Cue {
  int64_t start, end;
  std::string payload;
  bool operator==(const Cue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cue& cue) {
  return out << "{" << cue.start << ", " << cue.end << ", \"" << cue.payload << "\"}";
}

// A text subtitle input in text mode, fed from a fifo as a host stream would be.
class TextInput {
 public:
  explicit TextInput(bool file_mode, int32_t type = 0)
      : instance_(HostCallbacks::FromLookupEx(test::LookupLineCapture, &lines)),
        source_(MuxFifo::Create(kFifoSize, kFifoReserve)) {
    instance_.file_mode = file_mode;
    input_.instance = &instance_;
    input_.kind = InputKind::kSubtitle;
    input_.input = source_->reader();
    input_.max_acquire = input_.input->max_acquire(input_.input);
    input_.text_mode = true;
    input_.sub_fifo = MuxFifo::Create(kFifoSize, kFifoReserve);
    input_.settings.stream_type = type;
    input_.init.stream_type = uint32_t(type);
  }

  bool Feed(std::string_view piece) {
    bufstream_tt* writer = source_->writer();
    EXPECT_EQ(
        writer->transfer(writer, reinterpret_cast<uint8_t*>(const_cast<char*>(piece.data())), uint32_t(piece.size())),
        piece.size());
    qva_au_info unit{};
    unit.size = uint32_t(piece.size());
    input_.sub_units.push_back(unit);
    input_.text_bytes_queued += unit.size;
    if (!input_.header_done && MuxParseSsaHeader(input_)) return false;
    if (input_.header_done && input_.settings.stream_type && MuxParseSubtitleText(input_)) return false;
    return true;
  }

  bool End() {
    input_.state = InputState::kEnded;
    return MuxFlushSubtitleText(input_) == 0;
  }

  // The cues as the writer takes them, each before the next goes on.
  std::vector<Cue> Cues() {
    std::vector<Cue> cues;
    bufstream_tt* reader = input_.sub_fifo->reader();
    for (MuxReleaseCues(input_); !input_.au_infos.empty(); MuxReleaseCues(input_)) {
      const qva_au_info info = input_.au_infos.front();
      input_.au_infos.pop_front();
      std::string payload(info.size, '\0');
      EXPECT_EQ(reader->transfer(reader, reinterpret_cast<uint8_t*>(payload.data()), info.size), info.size);
      EXPECT_EQ(info.flag, 1);
      EXPECT_EQ(info.time_valid, 1);
      cues.push_back({info.time, info.second_time, payload});
    }
    return cues;
  }

  int32_t type() const { return input_.settings.stream_type; }
  std::string config() const { return std::string(input_.config.begin(), input_.config.end()); }
  test::CapturedLines lines;

 private:
  MuxInstance instance_;
  std::unique_ptr<MuxFifo> source_;
  MuxStream input_;
};

// Feeds the text cut at `cut` (and whole when cut is 0) and ends the input.
std::vector<Cue> CutAndRun(std::string_view text, size_t cut, bool file_mode, int32_t* type = nullptr,
                           std::string* config = nullptr) {
  TextInput input(file_mode);
  EXPECT_TRUE(input.Feed(text.substr(0, cut)));
  EXPECT_TRUE(input.Feed(text.substr(cut)));
  EXPECT_TRUE(input.End());
  EXPECT_TRUE(input.lines.errors.empty()) << input.lines.errors.front();
  if (type) *type = input.type();
  if (config) *config = input.config();
  return input.Cues();
}

constexpr int64_t kSecond = 27'000'000;

struct TextCase {
  const char* name;
  std::string text;
  int32_t type;
  std::vector<Cue> cues;
};

const std::string kAssHeader =
    "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nStyle: Default,Arial,20\r\n\r\n";

std::vector<TextCase> Cases() {
  return {
      {"SrtEntryWithCounter",
       "1\r\n00:00:01,500 --> 00:00:03,000\r\nHello\r\nWorld\r\n\r\n",
       282,
       {{40'500'000, 81'000'000, "Hello\r\nWorld"}}},
      {"SrtWithoutCounterAndLastBlankLine",
       "00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB",
       282,
       {{kSecond, 2 * kSecond, "A"}, {3 * kSecond, 4 * kSecond, "B"}}},
      {"SrtAfterByteOrderMarkAndBlankLines",
       "\xEF\xBB\xBF\r\n\r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n",
       282,
       {{kSecond, 2 * kSecond, "A"}}},
      {"SrtEmptyCueAndSpacesOnlySeparator",
       "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\t tab\n   \n"
       "3\n00:00:05,000 --> 00:00:06,000\nC\n\n",
       282,
       {{3 * kSecond, 4 * kSecond, "B\t tab"}, {5 * kSecond, 6 * kSecond, "C"}}},
      {"SrtUnparsableTimingIsSkipped",
       "1\n00:00:x1,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n",
       282,
       {{3 * kSecond, 4 * kSecond, "B"}}},
      // The fraction after the seconds is a whole number of milliseconds (SRT) or hundredths (SSA/ASS), however
      // many digits it has: ffprobe reads these cues at 4.005-6.05 s, 12-8 s, 2.05-3.5 s and 9-5.05 s.
      {"SrtFractionIsAWholeNumberOfMilliseconds",
       "1\r\n00:00:04,5 --> 00:00:06,50\r\nA\r\n\r\n2\r\n00:00:07,5000 --> 00:00:08,000\r\nB\r\n\r\n",
       282,
       {{108'135'000, 163'350'000, "A"}, {324'000'000, 216'000'000, "B"}}},
      {"AssFractionIsAWholeNumberOfHundredths",
       kAssHeader + "[Events]\r\nDialogue: 0,0:00:02.5,0:00:03.50,Default,,0,0,0,,A\r\n"
                    "Dialogue: 0,0:00:04.500,0:00:05.05,Default,,0,0,0,,B\r\n",
       284,
       {{55'350'000, 94'500'000, "1,0,Default,,0,0,0,,A"}, {243'000'000, 136'350'000, "2,0,Default,,0,0,0,,B"}}},
      {"AssDialogueCarriesItsLayer",
       kAssHeader + "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
                    "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hi\r\n",
       284,
       {{kSecond, 67'500'000, "1,0,Default,,0,0,0,,Hi"}}},
      // The block takes Matroska's order whatever the script's Format line lists; what it lacks stays empty, what
      // a block does not carry is dropped, and Text, commas and all, is the rest of the line.
      {"AssDialogueIsReadByItsOwnFormatLine",
       kAssHeader + "[Events]\r\nFormat: Layer, Start, End, Style, Name, Text\r\n"
                    "Dialogue: 2,0:00:01.00,0:00:02.00,Default,Bob,Hi, there\r\n",
       284,
       {{kSecond, 2 * kSecond, "1,2,Default,Bob,,,,,Hi, there"}}},
      {"AssColumnsABlockDoesNotCarryAreDropped",
       kAssHeader + "[Events]\r\nFormat: Start, End, Actor, Style, Effect, Text\r\n"
                    "Dialogue: 0:00:01.00,0:00:02.00,Ann,Top,fx,T\r\n",
       284,
       {{kSecond, 2 * kSecond, "1,,Top,,,,,fx,T"}}},
      {"AssLaterFormatLineReadsTheLinesAfterIt",
       kAssHeader + "[Events]\r\nFormat: Layer, Start, End, Text\r\nDialogue: 1,0:00:01.00,0:00:02.00,a\r\n"
                    "Format: Layer, Start, End, Style, Text\r\nDialogue: 2,0:00:03.00,0:00:04.00,S,b, c\r\n",
       284,
       {{kSecond, 2 * kSecond, "1,1,,,,,,,a"}, {3 * kSecond, 4 * kSecond, "2,2,S,,,,,,b, c"}}},
      // ffprobe reads a colon before the hundredths as their separator: 4.56 s to 5.07 s.
      {"AssColonBeforeTheHundredths",
       kAssHeader + "[Events]\r\nDialogue: 0,0:00:04:56,0:00:05:07,Default,,0,0,0,,A\r\n",
       284,
       {{123'120'000, 136'890'000, "1,0,Default,,0,0,0,,A"}}},
      {"SsaCommentsAndStyleNamedDialogueAreNoCues",
       "[Script Info]\nScriptType: v4.00\n[V4 Styles]\nStyle: dialogue,Arial\n[Events]\n"
       "Comment: Marked=0,0:00:00.00,0:00:09.00,dialogue,,0,0,0,,no\n"
       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,dialogue,,0,0,0,,yes, with a comma\n"
       "Dialogue: Marked=0,0:00:03.00,0:00:04.00,Default,,0,0,0,,last line without a break",
       283,
       {{kSecond, 2 * kSecond, "1,,dialogue,,0,0,0,,yes, with a comma"},
        {3 * kSecond, 4 * kSecond, "2,,Default,,0,0,0,,last line without a break"}}},
  };
}

TEST(TextSubtitles, CuesDoNotDependOnWhereTheTextIsCut) {
  for (const TextCase& c : Cases()) {
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      int32_t type = 0;
      std::vector<Cue> cues = CutAndRun(c.text, cut, false, &type);
      ASSERT_EQ(type, c.type) << c.name << " cut at " << cut;
      ASSERT_EQ(cues, c.cues) << c.name << " cut at " << cut;
    }
  }
}

// The Matroska SSA/ASS mapping: the CodecPrivate holds the script up to and with the [Events] header and the
// Format line of the blocks, in the script's line ends, whatever Format line the script has.
TEST(TextSubtitles, ScriptHeaderEndsWithTheFormatLineOfTheBlocks) {
  const std::string ass_format = "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
  const std::string ssa_header = "[Script Info]\nScriptType: v4.00\n[V4 Styles]\nStyle: Default,Arial,20\n";
  const struct {
    std::string header, events;
    int32_t type;
    std::string config;
  } cases[] = {
      {kAssHeader, "[Events]\r\nFormat: Layer, Start, End, Style, Name, Text\r\n", 284,
       kAssHeader + "[Events]\r\n" + ass_format + "\r\n"},
      {kAssHeader, "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n", 284,
       kAssHeader + "[Events]\r\n" + ass_format + "\r\n"},
      {ssa_header, "[Events]\nFormat: Marked, Start, End, Style, Text\n", 283,
       ssa_header + "[Events]\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"},
  };
  for (const auto& c : cases) {
    const std::string dialogue = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n";
    int32_t type = 0;
    std::string config;
    CutAndRun(c.header + c.events + dialogue, 0, false, &type, &config);
    EXPECT_EQ(type, c.type) << c.events;
    EXPECT_EQ(config, c.config) << c.events;
  }
}

// In both modes, as far as the text is at hand when a cue goes on.
TEST(TextSubtitles, DialogueGoesOutByStartKeepingReadOrder) {
  std::string script = kAssHeader +
                       "[Events]\n"
                       "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,late\n"
                       "Dialogue: 1,0:00:01.00,0:00:02.00,Default,,0,0,0,,early\n"
                       "Dialogue: 0,0:00:05.00,0:00:07.00,Default,,0,0,0,,late too\n";
  for (const bool file_mode : {true, false}) {
    std::vector<Cue> cues = CutAndRun(script, 0, file_mode);
    ASSERT_EQ(cues.size(), 3u) << file_mode;
    EXPECT_EQ(cues[0].payload, "2,1,Default,,0,0,0,,early") << file_mode;
    EXPECT_EQ(cues[1].payload, "1,0,Default,,0,0,0,,late") << file_mode;
    EXPECT_EQ(cues[2].payload, "3,0,Default,,0,0,0,,late too") << file_mode;
  }
}

// Stream mode: a cue goes on only once the writer has taken the one before, so that one which arrives meanwhile
// still goes before a later one that waits.
TEST(TextSubtitles, ACueThatArrivesWhileALaterOneWaitsGoesBeforeIt) {
  TextInput input(false);
  ASSERT_TRUE(input.Feed(kAssHeader + "[Events]\nDialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,first\n"));
  ASSERT_TRUE(input.Feed("Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,waits\n"));
  ASSERT_TRUE(input.Feed("Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,arrives later\n"));
  ASSERT_TRUE(input.End());
  EXPECT_EQ(input.Cues(), (std::vector<Cue>{{5 * kSecond, 6 * kSecond, "1,0,Default,,0,0,0,,first"},
                                            {7 * kSecond, 8 * kSecond, "3,0,Default,,0,0,0,,arrives later"},
                                            {9 * kSecond, 10 * kSecond, "2,0,Default,,0,0,0,,waits"}}));
  EXPECT_TRUE(input.lines.warnings.empty()) << input.lines.warnings.front();
}

// Stream mode: a cue that arrives after a later one went on to the writer goes next, at its own time, and the
// input warns once.
TEST(TextSubtitles, ACueBeforeOneAlreadyWrittenGoesOutNextWithOneWarning) {
  TextInput input(false);
  ASSERT_TRUE(input.Feed(kAssHeader + "[Events]\nDialogue: 0,0:01:28.46,0:01:30.00,Default,,0,0,0,,far\n"));
  ASSERT_EQ(input.Cues(), (std::vector<Cue>{{2'388'420'000, 2'430'000'000, "1,0,Default,,0,0,0,,far"}}));
  ASSERT_TRUE(
      input.Feed("Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,b\n"
                 "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n"
                 "Dialogue: 0,0:01:40.00,0:01:41.00,Default,,0,0,0,,after\n"));
  ASSERT_TRUE(input.End());
  EXPECT_EQ(input.Cues(), (std::vector<Cue>{{kSecond, 2 * kSecond, "3,0,Default,,0,0,0,,a"},
                                            {2 * kSecond, 3 * kSecond, "2,0,Default,,0,0,0,,b"},
                                            {100 * kSecond, 101 * kSecond, "4,0,Default,,0,0,0,,after"}}));
  EXPECT_EQ(input.lines.warnings,
            std::vector<std::string>{"A subtitle cue at 2.00 s arrives after a later one was written: it goes out at "
                                     "once, out of time order."});
}

// As ffprobe does, a Dialogue line whose times cannot be read is left out; here the host hears of it.
TEST(TextSubtitles, ADialogueLineWhoseTimesCannotBeReadIsLeftOutWithAWarning) {
  const std::string script = kAssHeader +
                             "[Events]\r\nDialogue: 0,0:00:x1.00,0:00:02.00,Default,,0,0,0,,bad\r\n"
                             "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,good\r\n"
                             "Format: Layer, Style, Text\r\nDialogue: 0,Default,no times\r\n";
  for (size_t cut : {size_t(0), script.size() / 2}) {
    TextInput input(false);
    ASSERT_TRUE(input.Feed(std::string_view(script).substr(0, cut)));
    ASSERT_TRUE(input.Feed(std::string_view(script).substr(cut)));
    ASSERT_TRUE(input.End());
    EXPECT_EQ(input.Cues(), (std::vector<Cue>{{3 * kSecond, 4 * kSecond, "1,0,Default,,0,0,0,,good"}}));
    EXPECT_EQ(input.lines.warnings,
              (std::vector<std::string>{
                  "A Dialogue line whose times cannot be read is left out: "
                  "Dialogue: 0,0:00:x1.00,0:00:02.00,Default,,0,0,0,,bad",
                  "A Dialogue line whose times cannot be read is left out: Dialogue: 0,Default,no times"}));
  }
}

// Times that no clock holds (hours past a 32-bit "%d", or past 64 bits) cannot be read either: the entry or line
// is left out with one warning for each, as ffprobe leaves it out, and nothing wraps to a time that would be muxed.
struct UnreadableTimesCase {
  const char* name;
  std::string text;
  std::vector<Cue> cues;
  std::vector<std::string> warnings;
};

TEST(TextSubtitles, TimesPastAnyClockAreLeftOutWithAWarning) {
  const UnreadableTimesCase cases[] = {
      {"SRT hours past 64 bits",
       "1\r\n99999999999999999999:00:00,000 --> 99999999999999999999:00:01,000\r\nA\r\n\r\n"
       "2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n",
       {{3 * kSecond, 4 * kSecond, "B"}},
       {"An SRT entry whose times cannot be read is left out: "
        "99999999999999999999:00:00,000 --> 99999999999999999999:00:01,000"}},
      {"SRT hours that overflow once in ticks, without a counter, at the end",
       "00:00:01,000 --> 00:00:02,000\nA\n\n"
       "341606371735:00:00,000 --> 341606371735:00:01,000\nB\n",
       {{kSecond, 2 * kSecond, "A"}},
       {"An SRT entry whose times cannot be read is left out: 341606371735:00:00,000 --> 341606371735:00:01,000"}},
      {"SRT end time with a huge fraction",
       "1\n00:00:01,000 --> 00:00:02,99999999999999999999\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n",
       {{3 * kSecond, 4 * kSecond, "B"}},
       {"An SRT entry whose times cannot be read is left out: 00:00:01,000 --> 00:00:02,99999999999999999999"}},
      {"ASS hours past 64 bits and minutes that overflow in ticks",
       kAssHeader + "[Events]\r\nDialogue: 0,99999999999999999999:00:00.00,0:00:02.00,Default,,0,0,0,,a\r\n"
                    "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,b\r\n"
                    "Dialogue: 0,0:00:05.00,0:20496382304:00.00,Default,,0,0,0,,c\r\n",
       {{3 * kSecond, 4 * kSecond, "1,0,Default,,0,0,0,,b"}},
       {"A Dialogue line whose times cannot be read is left out: "
        "Dialogue: 0,99999999999999999999:00:00.00,0:00:02.00,Default,,0,0,0,,a",
        "A Dialogue line whose times cannot be read is left out: "
        "Dialogue: 0,0:00:05.00,0:20496382304:00.00,Default,,0,0,0,,c"}},
  };
  for (const UnreadableTimesCase& c : cases) {
    for (const bool file_mode : {false, true}) {
      for (const size_t cut : {size_t(0), c.text.size() / 2}) {
        SCOPED_TRACE(std::string(c.name) + (file_mode ? ", file mode" : ", stream mode") + ", cut at " +
                     std::to_string(cut));
        TextInput input(file_mode);
        ASSERT_TRUE(input.Feed(std::string_view(c.text).substr(0, cut)));
        ASSERT_TRUE(input.Feed(std::string_view(c.text).substr(cut)));
        ASSERT_TRUE(input.End());
        EXPECT_EQ(input.Cues(), c.cues);
        EXPECT_EQ(input.lines.warnings, c.warnings);
        EXPECT_TRUE(input.lines.errors.empty());
      }
    }
  }
}

TEST(TextSubtitles, ByteByByteFeedingGivesTheSameCues) {
  for (const TextCase& c : Cases()) {
    TextInput input(false);
    for (char byte : c.text) ASSERT_TRUE(input.Feed(std::string_view(&byte, 1)));
    ASSERT_TRUE(input.End());
    EXPECT_EQ(input.Cues(), c.cues) << c.name;
  }
}

TEST(TextSubtitles, OtherTextIsNotRecognised) {
  for (std::string text : {"WEBVTT\n\n00:01.000 --> 00:02.000\nA\n", "hello", "1\n2\n3\n"}) {
    TextInput input(false);
    ASSERT_TRUE(input.Feed(text));
    ASSERT_TRUE(input.End());
    EXPECT_EQ(input.type(), 0) << text;
    EXPECT_TRUE(input.Cues().empty());
  }
}

TEST(TextSubtitles, AnEntryLongerThanTheWindowFailsWithAMessage) {
  TextInput input(false);
  std::string text = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(70000, 'x');
  bool ok = true;
  for (size_t at = 0; at < text.size() && ok; at += 4096) ok = input.Feed(std::string_view(text).substr(at, 4096));
  EXPECT_FALSE(ok);
  ASSERT_EQ(input.lines.errors.size(), 1u);
  EXPECT_NE(input.lines.errors[0].find("longer than"), std::string::npos);
}

}  // namespace
}  // namespace qva::mux

/*
 * Checks the SRT reader against probed reference cues and against fixed expectations. One sample
 * text is rewritten into forms that differ in line end, encoding and final line end; each form
 * goes to a temporary directory, is opened and read to the end, and must give the cues probed from
 * the plain text. Further tests pin the rules for odd cues, seeking, and the stream description.
 * Reading and seeking move the same position in a reader, so the order of calls matters within a
 * test.
 */
#include "subtitles/srt_reader.h"

#include <gtest/gtest.h>

#include "subtitles/subtitle_text.h"
#include "tests/subtitles/probed_cues.h"
#include "tests/support/files.h"

namespace qva::test {
namespace {

// Characters that catch byte-order and decoding faults: U+0D0A (whose UTF-16 bytes are CR and LF), a surrogate
// pair, Latin and typographic letters. The third cue's line is longer than an entry holds and is made of 2-byte
// characters, so that the cut must fall on a character boundary.
std::string PlainSrt() {
  // 700 characters of 2 bytes each make a line of 1400 bytes.
  std::string long_line;
  for (int i = 0; i < 700; ++i) long_line += "\xC3\xA9";  // é
  // The e of the German word is written \x65, because a plain e would be taken as one more digit
  // of the hex escape before it.
  return "1\n00:00:01,500 --> 00:00:03,000\nHello\nWorld\n\n"
         "2\n00:00:04,000 --> 00:00:05,250\n<i>Gr\xC3\xBC\xC3\x9F\x65</i> \xE0\xB4\x8A \xF0\x9F\x98\x80 \xE2\x80\x93 "
         "ok\n\n"
         "3\n01:02:03,456 --> 01:02:05,000\n" +
         long_line + "\n\n4\n02:00:00,000 --> 02:00:02,000\nLast line\n";
}

// Expects bare LF in the text: a CR LF already there would become CR CR LF when line_end is CR LF.
std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  for (const char c : text) out += c == '\n' ? line_end : std::string(1, c);
  return out;
}

struct SrtForm {
  const char* name;
  const char* line_end;
  const char* encoding;  // "8bit", "utf8", "utf16le", "utf16be"
  // False makes the file stop right after "Last line".
  bool last_line_end;
};

// Line ends are replaced and trimmed while the text is still 8-bit, so sizes count single bytes;
// the conversion to UTF-16 and the byte-order mark come last. "8bit" gets no mark.
std::string Encoded(const SrtForm& form) {
  std::string text = WithLineEnds(PlainSrt(), form.line_end);
  if (!form.last_line_end) text.resize(text.size() - std::string(form.line_end).size());
  const std::string encoding = form.encoding;
  if (encoding == "utf8") return "\xEF\xBB\xBF" + text;
  if (encoding == "utf16le") return "\xFF\xFE" + Utf16Bytes(text, false);
  if (encoding == "utf16be") return "\xFE\xFF" + Utf16Bytes(text, true);
  return text;
}

// Stops at the first non-zero result, whether that means the end or a failure, so callers compare
// the number of entries.
std::vector<TextSubtitleEntry> ReadAll(ITextSubtitleRead& reader) {
  std::vector<TextSubtitleEntry> entries;
  for (TextSubtitleEntry entry; reader.ReadNext(&entry) == 0;) entries.push_back(entry);
  return entries;
}

TEST(SrtReader, EveryLineEndEncodingAndEndingAgreesWithFfprobe) {
  TempDir dir;
  const std::vector<ProbedCue> reference = ProbeCues(dir.Write("plain.srt", PlainSrt()));
  ASSERT_EQ(reference.size(), 4u);
  // Without a text above the limit, the cut compared below would go untested.
  ASSERT_GT(reference[2].text.size(), CSRTReader::kMaxTextBytes);

  int checked = 0;
  for (const char* line_end : {"\n", "\r\n", "\r"}) {
    for (const char* encoding : {"8bit", "utf8", "utf16le", "utf16be"}) {
      for (const bool last_line_end : {true, false}) {
        const SrtForm form{"", line_end, encoding, last_line_end};
        // The name leaves out the line end, so the same eight names come back for each of the
        // three line ends; the trace below tells them apart, as "2 CR" for CR LF and "1 CR" for a
        // lone CR.
        const std::string name = std::string(encoding) + (last_line_end ? "" : "_open") + ".srt";
        SCOPED_TRACE(name + " line end " + std::to_string(std::string(line_end).size()) + " " +
                     (line_end[0] == '\r' ? "CR" : "LF"));
        CSRTReader reader;
        ASSERT_EQ(reader.Open(Wide(dir.Write(name, Encoded(form))).c_str()), 0);
        const std::vector<TextSubtitleEntry> entries = ReadAll(reader);
        ASSERT_EQ(entries.size(), reference.size());
        for (size_t i = 0; i < entries.size(); ++i) {
          EXPECT_EQ(entries[i].start, reference[i].start) << i;
          EXPECT_EQ(entries[i].end - entries[i].start, reference[i].duration) << i;
          EXPECT_EQ(entries[i].text, CutAtCharacter(reference[i].text, CSRTReader::kMaxTextBytes)) << i;
        }
        ++checked;
      }
    }
  }
  // 3 line ends x 4 encodings x 2 endings.
  EXPECT_EQ(checked, 24);
}

TEST(SrtReader, LongLineIsCutAtACharacterBoundary) {
  TempDir dir;
  CSRTReader reader;
  ASSERT_EQ(reader.Open(Wide(dir.Write("a.srt", PlainSrt())).c_str()), 0);
  TextSubtitleEntry entry;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(reader.ReadNext(&entry), 0);
  // A cut inside a character would leave an odd size.
  EXPECT_EQ(entry.text.size(), 998u);  // 499 two-byte characters
  EXPECT_EQ(entry.text.substr(0, 2), "\xC3\xA9");
}

// Each cue is start, end and text, with times in units of 100 ns: 00:00:01,500 is 15'000'000.
struct CueCase {
  const char* name;
  const char* file;
  std::vector<std::tuple<uint64_t, uint64_t, std::string>> cues;
  int32_t open_result = 0;
};

// A cue that breaks a rule is dropped or trimmed without ending the reading. An end before its
// start is raised to the start, so 5 s to 3 s becomes 5 s to 5 s; a cue without text or with
// unreadable times vanishes, and the next one is still found.
TEST(SrtReader, CueRules) {
  const CueCase cases[] = {
      {"two lines", "1\n00:00:01,500 --> 00:00:03,000\nHello\nWorld\n\n", {{15'000'000, 30'000'000, "Hello\nWorld"}}},
      {"end before start", "1\n00:00:05,000 --> 00:00:03,000\nX\n", {{50'000'000, 50'000'000, "X"}}},
      {"nine of eleven lines",
       "1\n00:00:01,000 --> 00:00:02,000\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n\n",
       {{10'000'000, 20'000'000, "1\n2\n3\n4\n5\n6\n7\n8\n9"}}},
      {"points before the milliseconds are skipped",
       "1\n00:00:01.500 --> 00:00:03.000\nSkipped\n\n2\n00:00:04,000 --> 00:00:05,000\nKept\n",
       {{40'000'000, 50'000'000, "Kept"}}},
      {"no text",
       "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
       {{30'000'000, 40'000'000, "B"}}},
      {"no counter lines",
       "00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB\n",
       {{10'000'000, 20'000'000, "A"}, {30'000'000, 40'000'000, "B"}}},
      {"negative and huge times are skipped",
       "1\n-01:00:01,000 --> 00:00:02,000\nA\n\n2\n99999999999:00:00,000 --> 99999999999:00:01,000\nB\n\n"
       "3\n00:00:03,000 --> 00:00:04,000\nC\n",
       {{30'000'000, 40'000'000, "C"}}},
      {"blank lines of spaces and a BOM-less start",
       "  \n\t\n1\n00:00:01,000-->00:00:02,000\nA\n",
       {{10'000'000, 20'000'000, "A"}}},
      {"ends after an index line", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n", {{10'000'000, 20'000'000, "A"}}, -1},
      {"no cues", "\n\n", {}},
  };
  TempDir dir;
  for (const CueCase& test : cases) {
    SCOPED_TRACE(test.name);
    CSRTReader reader;
    // Not an ASSERT, because the case that returns -1 still has to deliver the cue read before the
    // file broke off.
    EXPECT_EQ(reader.Open(Wide(dir.Write("c.srt", test.file)).c_str()), test.open_result);
    const std::vector<TextSubtitleEntry> entries = ReadAll(reader);
    ASSERT_EQ(entries.size(), test.cues.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].start, std::get<0>(test.cues[i]));
      EXPECT_EQ(entries[i].end, std::get<1>(test.cues[i]));
      EXPECT_EQ(entries[i].text, std::get<2>(test.cues[i]));
    }
    // ReadAll has already met the end once, so this is a further call past it. The entry starts
    // with other values to show that the reader clears it.
    TextSubtitleEntry after{.text = "x", .start = 1, .end = 2};
    EXPECT_EQ(reader.ReadNext(&after), -9);
    EXPECT_EQ(after.text, "");
    EXPECT_EQ(after.start + after.end, 0u);
  }
}

// A cue's end still belongs to it: 20'000'000 selects A, while 30'000'000 lies in the gap and
// moves on to B. After a time past the last end, C is read again although the row before had
// already read it, so even a failed seek sets the position.
TEST(SrtReader, SeekSelectsTheCueHoldingTheTimeOrTheNextOne) {
  TempDir dir;
  CSRTReader reader;
  ASSERT_EQ(reader.Open(Wide(dir.Write("s.srt",
                                       "1\n00:00:01,000 --> 00:00:02,000\nA\n\n"
                                       "2\n00:00:04,000 --> 00:00:05,000\nB\n\n"
                                       "3\n00:00:06,000 --> 00:00:07,000\nC\n"))
                            .c_str()),
            0);
  struct {
    uint64_t wanted;
    int32_t result;
    uint64_t reached;
    const char* next;
  } const cases[] = {
      {0, 0, 10'000'000, "A"},           {10'000'000, 0, 10'000'000, "A"}, {20'000'000, 0, 10'000'000, "A"},
      {30'000'000, 0, 40'000'000, "B"},  {45'000'000, 0, 40'000'000, "B"}, {70'000'000, 0, 60'000'000, "C"},
      {70'000'001, -9, UINT64_MAX, "C"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.wanted);
    // Seek takes the wanted time and overwrites it with the start of the selected cue, or with
    // UINT64_MAX if there is none.
    uint64_t time = test.wanted;
    EXPECT_EQ(reader.Seek(&time), test.result);
    EXPECT_EQ(time, test.reached);
    TextSubtitleEntry entry;
    ASSERT_EQ(reader.ReadNext(&entry), 0);
    EXPECT_EQ(entry.text, test.next);
  }
  EXPECT_EQ(reader.Seek(nullptr), -2);

  // An empty file opens without error; only the seek reports that there is no cue.
  CSRTReader empty;
  ASSERT_EQ(empty.Open(Wide(dir.Write("e.srt", "")).c_str()), 0);
  uint64_t time = 5;
  EXPECT_EQ(empty.Seek(&time), -9);
  EXPECT_EQ(time, UINT64_MAX);
}

// The description does not depend on the file: it is asked of a reader whose Open has just failed.
TEST(SrtReader, DescribesItsStreamAndRefusesAMissingFile) {
  CSRTReader reader;
  EXPECT_EQ(reader.Open(u"/nonexistent/a.srt"), -3);
  SubtitleStreamFormat format;
  ASSERT_EQ(reader.GetStreamInfo(&format), 0);
  EXPECT_EQ(format.kind, 0);
  EXPECT_EQ(format.scale, 0u);
  EXPECT_EQ(format.width, 640u);
  EXPECT_EQ(format.height, 480u);
  EXPECT_EQ(format.bit_count, 4);
  // 640 x 480 pixels at 4 bits each: 307'200 / 2 bytes.
  EXPECT_EQ(format.image_size, 153'600u);
  EXPECT_EQ(format.handler, FourCc("QUVO"));
  EXPECT_EQ(format.compression, FourCc("QVTX"));
  EXPECT_EQ(reader.GetCodecPrivateDataSize(), 0u);
  EXPECT_EQ(reader.GetCodecPrivateData(), nullptr);
}

}  // namespace
}  // namespace qva::test

/*
 * Writes ASS and SSA scripts to a temporary directory, reads them back through CASSReader and
 * compares the entries with fixed values or with what ffprobe reports for the same script. Every
 * reader is opened first; then ReadNext hands out one entry after another until it returns a value
 * other than 0, and Seek moves the place from which it goes on. Times are in units of 100 ns
 * throughout. An entry's text begins with its read order, followed by the event's columns without
 * Start and End.
 */
#include "subtitles/ass_reader.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/subtitles/probed_cues.h"
#include "tests/support/files.h"

namespace qva::test {
namespace {

// The base script of several tests. It ends with a complete line, so further events can simply be
// appended, and its CRLF line ends show that the reader turns them into plain newlines.
constexpr char kScript[] =
    "[Script Info]\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname\r\n"
    "Style: Default,Arial\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, world\r\n";

// Collects entries until ReadNext returns anything but 0. It does not tell the end of the script
// from a failure, so callers check the number of entries.
std::vector<TextSubtitleEntry> ReadAll(CASSReader& reader) {
  std::vector<TextSubtitleEntry> entries;
  for (TextSubtitleEntry entry; reader.ReadNext(&entry) == 0;) entries.push_back(entry);
  return entries;
}

// Replaces the first occurrence only and returns the text unchanged if there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(AssReader, ReadsTheBlockLayoutAndKeepsTheHeaderUpToTheEventFormat) {
  TempDir dir;
  CASSReader reader;
  ASSERT_EQ(reader.Open(Wide(dir.Write("a.ass", kScript)).c_str()), 0);
  // Read from the lowest byte up, the code spells "ASS"; the one for the SSA script below,
  // 0x415353, spells "SSA".
  EXPECT_EQ(reader.format_code(), 0x535341u);
  const std::string header(reinterpret_cast<const char*>(reader.GetCodecPrivateData()),
                           reader.GetCodecPrivateDataSize());
  // The header ends with the event Format line. Dialogue lines are not part of it, as they are
  // handed out as entries.
  EXPECT_EQ(header,
            "[Script Info]\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
  const std::vector<TextSubtitleEntry> entries = ReadAll(reader);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].start, 10'000'000u);
  EXPECT_EQ(entries[0].end, 25'000'000u);
  // The first 0 is the read order and the second the layer. Start and End are missing because they
  // are returned as numbers.
  EXPECT_EQ(entries[0].text, "0,0,Default,,0,0,0,,Hello, world");
  // Text is the last column, so the comma inside it does not split it.
  EXPECT_EQ(entries[0].DrawnText(), "Hello, world");

  SubtitleStreamFormat format;
  ASSERT_EQ(reader.GetStreamInfo(&format), 0);
  EXPECT_EQ(format.kind, 0x21);
  EXPECT_EQ(format.handler, FourCc("QVTX"));
  EXPECT_EQ(format.compression, 0x535341u);
  EXPECT_EQ(format.width + format.height + format.image_size, 0u);

  CASSReader ssa;
  // The scripts differ only in the styles section header, so that line alone decides the format
  // code.
  ASSERT_EQ(ssa.Open(Wide(dir.Write("a.ssa", Replaced(kScript, "[V4+ Styles]", "[V4 Styles]"))).c_str()), 0);
  EXPECT_EQ(ssa.format_code(), 0x415353u);
}

// ffprobe orders the packets by time and numbers them in file order, as the entries' read order does. It reads a
// colon before the hundredths as their separator.
TEST(AssReader, TimesAndTextsAgreeWithFfprobe) {
  std::string script = kScript;
  // The Comment line gives no entry. The early event comes after a later one in the file, and the
  // next one checks hours, non-ASCII letters and typographic quotes.
  script +=
      "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not an event\r\n"
      "Dialogue: 1,0:00:00.5,0:00:00.90,Default,Bob,10,20,30,fx,{\\i1}early{\\i0}\\Nline two\r\n"
      "Dialogue: 0,1:02:03.45,1:02:04.00,Default,,0,0,0,,Gr\xC3\xBC\xC3\x9F\x65, \xE2\x80\x9Cquoted\xE2\x80\x9D\r\n";
  // A line far longer than usual has to come through whole.
  std::string long_text(5000, 'k');
  script += "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,," + long_text + "\r\n";
  script += "Dialogue: 0,0:00:04:56,0:00:05:07,Default,,0,0,0,,colon\r\n";
  TempDir dir;
  for (const bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
    const std::string path =
        dir.Write(utf16 ? "b16.ass" : "b.ass", utf16 ? "\xFF\xFE" + Utf16Bytes(script, false) : script);
    // The reference is always the UTF-8 file, so the UTF-16 run must give exactly the same
    // entries.
    std::vector<ProbedCue> reference = ProbeCues(dir.Write("plain.ass", script));
    CASSReader reader;
    ASSERT_EQ(reader.Open(Wide(path).c_str()), 0);
    std::vector<TextSubtitleEntry> entries = ReadAll(reader);
    // Brings the entries into the time order of the reference. The read order inside the text is
    // left alone: the early event sorts first but its text still begins with 1.
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.start < b.start; });
    ASSERT_EQ(entries.size(), reference.size());
    // One event from the base script and four that were added; comparing the two lists alone would
    // also pass if both were empty.
    ASSERT_EQ(entries.size(), 5u);
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].start, reference[i].start) << i;
      EXPECT_EQ(entries[i].end - entries[i].start, reference[i].duration) << i;
      EXPECT_EQ(entries[i].text, reference[i].text) << i;
    }
  }
}

// An entry lines up with the header's Format line, whose columns a player reads it by: a column that the reader
// does not know keeps its place there too, as in the packets of ffmpeg's demuxer. What is drawn is the Text field.
TEST(AssReader, AnUnknownColumnKeepsItsPlaceInTheEntry) {
  const std::string head = "[Script Info]\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n[Events]\n";
  // Each case holds the events section, the expected entry text and the expected drawn text. In
  // "0,2,a,S,b,t" the 0 is the read order and 2 the layer, and the values of the unknown columns
  // X1 and X2 stand on either side of the style S.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"Format: Layer, Start, End, Stile, Name, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,Bob,txt\n",
       "0,0,Default,Bob,txt", "txt"},
      {"Format: Layer, Start, End, Style, Actr, MarginL, MarginR, MarginV, Effect, Text\n"
       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,Ann,1,2,3,,Hi, there\n",
       "0,0,Default,Ann,1,2,3,,Hi, there", "Hi, there"},
      {"Format: Layer, Start, End, X1, Style, X2, Text\nDialogue: 2,0:00:01.00,0:00:02.00,a,S,b,t\n", "0,2,a,S,b,t",
       "t"},
      // Each Dialogue line is read by the Format line before it, also when a later one has more columns.
      {"Format: Layer, Start, End, Text\nDialogue: 1,0:00:01.00,0:00:02.00,t\nFormat: Layer, Start, End, X1, X2, "
       "Text\n",
       "0,1,t", "t"},
  };
  TempDir dir;
  for (const auto& [events, text, drawn] : cases) {
    SCOPED_TRACE(events);
    const std::string path = dir.Write("u.ass", head + events);
    CASSReader reader;
    ASSERT_EQ(reader.Open(Wide(path).c_str()), 0);
    const std::vector<TextSubtitleEntry> entries = ReadAll(reader);
    const std::vector<ProbedCue> reference = ProbeCues(path);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(reference.size(), 1u);
    // The text is compared with ffprobe's and then with the literal, so a change on either side
    // shows up by itself.
    EXPECT_EQ(entries[0].text, reference[0].text);
    EXPECT_EQ(entries[0].text, text);
    EXPECT_EQ(entries[0].DrawnText(), drawn);
    EXPECT_EQ(entries[0].start, 10'000'000u);
  }
}

// A script and the start, end and text of each entry it should yield; an empty list means that
// nothing is read.
struct ScriptCase {
  const char* name;
  std::string script;
  std::vector<std::tuple<uint64_t, uint64_t, std::string>> entries;
};

TEST(AssReader, DamagedAndUnusualScripts) {
  const std::string head = "[Script Info]\n[V4+ Styles]\n[Events]\n";
  const std::string format = "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  // The read order counts events that are passed over for a bad time, so the kept one after three
  // of them has number 3. A Dialogue line before the Format line is not counted, and the late one
  // has number 0. With ten columns an entry has nine fields, the read order and all but Start and
  // End, so missing values still leave their commas: "0,0,Default,,,,,,".
  const ScriptCase cases[] = {
      {"fewer commas leave the last fields empty",
       head + format + "Dialogue: 0,0:00:01.00,0:00:02.00,Default\n",
       {{10'000'000, 20'000'000, "0,0,Default,,,,,,"}}},
      {"an empty first value keeps its place",
       head + format + "Dialogue: ,0:00:01.00,0:00:02.00,S,,0,0,0,,Hi\n",
       {{10'000'000, 20'000'000, "0,,S,,0,0,0,,Hi"}}},
      {"section headers ignore case and trailing blanks",
       "[script info]\n[v4+ styles]  \n[EVENTS] \n" + format + "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,A\n",
       {{10'000'000, 20'000'000, "0,0,S,,0,0,0,,A"}}},
      {"an event with an empty or out-of-range time is passed over",
       head + format + "Dialogue: 0,,0:00:02.00,S,,0,0,0,,gone\n" +
           "Dialogue: 0,-1:00:00.00,0:00:02.00,S,,0,0,0,,gone\n" +
           "Dialogue: 0,99999999999999:00:00.00,0:00:02.00,S,,0,0,0,,gone\n" +
           "Dialogue: 0,0:00:03.00,0:00:04.00,S,,0,0,0,,kept\n",
       {{30'000'000, 40'000'000, "3,0,S,,0,0,0,,kept"}}},
      {"an end before the start gives a zero length",
       head + format + "Dialogue: 0,0:00:05.00,0:00:01.00,S,,0,0,0,,z\n",
       {{50'000'000, 50'000'000, "0,0,S,,0,0,0,,z"}}},
      {"a Dialogue line before the Format line is refused",
       head + "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,early\n" + format +
           "Dialogue: 0,0:00:03.00,0:00:04.00,S,,0,0,0,,late\n",
       {{30'000'000, 40'000'000, "0,0,S,,0,0,0,,late"}}},
      {"content before any section header ends the script",
       "junk\n" + head + format + "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,x\n",
       {}},
      {"no events Format line", head + "Dialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,x\n", {}},
      {"SSA columns",
       "[Script Info]\n[V4 Styles]\n[Events]\nFormat: Marked, Start, End, Style, Name, Text\n"
       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,S,N,a, b\n",
       {{10'000'000, 20'000'000, "0,Marked=0,S,N,a, b"}}},
  };
  TempDir dir;
  for (const ScriptCase& test : cases) {
    SCOPED_TRACE(test.name);
    CASSReader reader;
    // Opening succeeds for all of these scripts, also for those without a usable event; the damage
    // shows only in the entries.
    ASSERT_EQ(reader.Open(Wide(dir.Write("c.ass", test.script)).c_str()), 0);
    const std::vector<TextSubtitleEntry> entries = ReadAll(reader);
    ASSERT_EQ(entries.size(), test.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].start, std::get<0>(test.entries[i]));
      EXPECT_EQ(entries[i].end, std::get<1>(test.entries[i]));
      EXPECT_EQ(entries[i].text, std::get<2>(test.entries[i]));
    }
    TextSubtitleEntry entry;
    // After the last entry the reader returns -9, which differs from the -1 it gives for a null
    // pointer.
    EXPECT_EQ(reader.ReadNext(&entry), -9);
  }
}

TEST(AssReader, HeaderKeepsCommentsBeforeTheEventFormatOnly) {
  TempDir dir;
  CASSReader reader;
  ASSERT_EQ(reader.Open(Wide(dir.Write("h.ass",
                                       "; top\n[Script Info]\n!: bang\n[V4+ Styles]\n[Events]\n"
                                       "Format: Start, End, Text\n; after\nDialogue: 0:00:01.5,0:00:02.00,x\n"))
                            .c_str()),
            0);
  const std::string header(reinterpret_cast<const char*>(reader.GetCodecPrivateData()),
                           reader.GetCodecPrivateDataSize());
  // The comment after the Format line is missing here, since the header stops at that line.
  EXPECT_EQ(header, "; top\n[Script Info]\n!: bang\n[V4+ Styles]\n[Events]\nFormat: Start, End, Text\n");
  TextSubtitleEntry entry;
  ASSERT_EQ(reader.ReadNext(&entry), 0);
  EXPECT_EQ(entry.start, 10'500'000u);  // ".5" is five hundredths
  // The Format line has no Layer column, so only the read order stands before the text.
  EXPECT_EQ(entry.text, "0,x");
}

TEST(AssReader, DrawnTextLeavesOutOverrideCodes) {
  // Codes in braces disappear, \N and \n both become a line break, and \h becomes a space.
  EXPECT_EQ(AssDrawnText("{\\an8}One\\Ntwo\\nthree\\hfour {\\i1}x{\\i0}"), "One\ntwo\nthree four x");
  // A brace that is never closed and an unknown escape are not codes, so they stay as text.
  EXPECT_EQ(AssDrawnText("open { brace \\q"), "open { brace \\q");
}

TEST(AssReader, SeekAndFailures) {
  TempDir dir;
  const std::string script = std::string(kScript) + "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,second\r\n";
  CASSReader reader;
  ASSERT_EQ(reader.Open(Wide(dir.Write("s.ass", script)).c_str()), 0);
  uint64_t time = 30'000'000;
  // Seek takes the wanted time and returns the start of the entry it found. Nothing starts at 3 s,
  // so it goes forward to the entry at 4 s.
  EXPECT_EQ(reader.Seek(&time), 0);
  EXPECT_EQ(time, 40'000'000u);
  TextSubtitleEntry entry;
  // Reading goes on from the entry that was found, so the first one is skipped.
  ASSERT_EQ(reader.ReadNext(&entry), 0);
  EXPECT_EQ(entry.DrawnText(), "second");
  time = 60'000'000;
  // The last entry starts at 4 s, so there is nothing at or after 6 s.
  EXPECT_EQ(reader.Seek(&time), -1);
  time = 0;
  // A failed search does not end the reader's use, and seeking backwards works too.
  EXPECT_EQ(reader.Seek(&time), 0);
  EXPECT_EQ(time, 10'000'000u);
  EXPECT_EQ(reader.Seek(nullptr), -1);
  EXPECT_EQ(reader.ReadNext(nullptr), -1);

  CASSReader missing;
  // A file that cannot be opened has its own code, -3, apart from the -1 for other failures.
  EXPECT_EQ(missing.Open(u"/nonexistent/x.ass"), -3);
  CASSReader no_styles;
  // Opening succeeds without a styles section. The later calls fail instead, so a caller has to
  // check GetStreamInfo as well as Open.
  ASSERT_EQ(no_styles.Open(Wide(dir.Write("n.ass", "[Script Info]\n[Events]\n")).c_str()), 0);
  SubtitleStreamFormat format;
  EXPECT_EQ(no_styles.GetStreamInfo(&format), -1);
  // After the failure the format still has kind 0, so it cannot be mistaken for a valid one.
  EXPECT_EQ(format.kind, 0);
  uint64_t any = 0;
  EXPECT_EQ(no_styles.Seek(&any), -1);
}

}  // namespace
}  // namespace qva::test

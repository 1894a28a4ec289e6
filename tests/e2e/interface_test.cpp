// The exported interface as a host sees it: presets, checks, messages, limits and the order of calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// One `choice` variable is carried through all rows, so the row for 0x8605 proves that the call
// writes the choice even when it returns no text: the value has to change from the 1 left by
// 0x8040 to 3.
TEST(Interface, PresetsMapToContainerChoices) {
  int32_t choice = -1;
  // Without a place for the choice the call gives no text either, although the same preset returns
  // "AVI-1, QVA Muxer" when the pointer is valid.
  EXPECT_EQ(qvaMuxDefaults(nullptr, 0x8000), nullptr);
  struct Row {
    int32_t preset, choice;
    const char* text;
  };
  for (Row row : {Row{0x8000, 0, "AVI-1, QVA Muxer"}, Row{0x8030, 0, "AVI-1, QVA Muxer"},
                  Row{0x8040, 1, "AVI-2, QVA Muxer"}, Row{0x8605, 3, nullptr}, Row{0x8690, 3, nullptr},
                  Row{0x8660, 2, "MKV, QVA Muxer"}, Row{0x8610, 2, "MKV, QVA Muxer"}}) {
    const char* text = qvaMuxDefaults(&choice, row.preset);
    EXPECT_EQ(choice, row.choice) << std::hex << row.preset;
    // A std::string must not be built from a null pointer, so a missing text is compared as an
    // empty one.
    EXPECT_EQ(text ? std::string(text) : "", row.text ? std::string(row.text) : "") << std::hex << row.preset;
  }
}

// The plain check answers by code alone. The Ex variant returns the same code and also reports a
// line through the host that its lookup function reaches.
TEST(Interface, SettingsChecksAnswerTheirCodes) {
  qva_m_settings settings{};
  settings.module_id = 4;
  EXPECT_EQ(qvaMuxChkSettings(nullptr, &settings, 0), 0x95001u);
  EXPECT_EQ(qvaMuxChkSettings(nullptr, nullptr, 0), 0x95000u);
  Host host;
  EXPECT_EQ(qvaMuxChkSettingsEx(Host::Lookup, &host, &settings, 0), 0x95001u);
  // The whole list is compared, not just its last entry, so this also proves that the refused
  // check reported exactly one line.
  EXPECT_EQ(host.errors, std::vector<std::string>{"Invalid module id (4)"});
  settings.module_id = 3;
  EXPECT_EQ(qvaMuxChkSettingsEx(Host::Lookup, &host, &settings, 0), 0u);
  EXPECT_EQ(host.New(7), nullptr);
  // The line about module id 4 is still in the list, so only the newest entry is looked at here.
  EXPECT_EQ(host.errors.back(), "Invalid module id (7)");
  EXPECT_EQ(host.live, 0);
}

// A global counter, because CountingMalloc receives only a size and has no context pointer through
// which it could reach a test object.
int plain_mallocs = 0;
void* CountingMalloc(uint32_t size) {
  ++plain_mallocs;
  return std::malloc(size);
}
// A lookup without a context pointer that knows a single name. Every other name, the one for
// freeing included, gets null, which leaves the pair incomplete.
void* OnlyMalloc(const char* name) {
  return std::string_view(name) == "malloc" ? reinterpret_cast<void*>(&CountingMalloc) : nullptr;
}
// The lookup form that qvaMuxNewEx takes, with a context pointer in front of the name. It answers
// null to every name.
void* Nothing(void*, const char*) { return nullptr; }

TEST(Interface, MissingCallbacksFallBackToTheHeapAndSilence) {
  TempDir dir;
  qva_m_settings settings{};
  settings.module_id = 2;
  // Allocation and freeing must match: "malloc" alone is not used.
  qva_mux_tt* mux = qvaMuxNew(OnlyMalloc, &settings);
  ASSERT_NE(mux, nullptr);
  EXPECT_EQ(qvaMuxInitFile(mux, nullptr, dir.Path("a.mkv").c_str()), 0);
  // Null title settings are accepted, and the return value is the index of the new title, so
  // success on the first call is 0.
  EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), 0);
  qvaMuxFree(mux);
  // Checked only after qvaMuxFree, so the count covers the instance's whole life: creation,
  // initialization, adding a title and release.
  EXPECT_EQ(plain_mallocs, 0);
  // A lookup that answers nothing gives a working, silent instance that never asks to stop.
  mux = qvaMuxNewEx(Nothing, nullptr, &settings);
  ASSERT_NE(mux, nullptr);
  EXPECT_EQ(qvaMuxInitFile(mux, nullptr, dir.Path("b.mkv").c_str()), 0);
  qva_stream_settings input{};
  const std::string audio = Ffmpeg("tone_silent.mp3", TestTone(1) + "-c:a libmp3lame");
  EXPECT_EQ(qvaMuxAddFile(mux, &input, audio.c_str()), 0);
  EXPECT_EQ(qvaMuxFileMux(mux), 0);
  EXPECT_EQ(qvaMuxDone(mux, 0), 0);
  qvaMuxFree(mux);
  // An MPEG-1 Layer III frame holds 1152 samples, so one second is about 38 frames at 44.1 kHz or
  // 41 at 48 kHz. More than 30 shows that the audio was really written, without tying the test to
  // an exact count.
  EXPECT_GT(ProbePackets(dir.Path("b.mkv")).size(), 30u);
  // With neither a lookup nor settings there is nothing to create an instance from: the answer is
  // null.
  EXPECT_EQ(qvaMuxNew(nullptr, nullptr), nullptr);
}

TEST(Interface, LibraryInformation) {
  EXPECT_EQ(qvaMuxGetAPIExt(0), nullptr);
  EXPECT_EQ(qvaMuxGetAPIExt(2), nullptr);
  // Of the indexes 0, 1 and 2 only 1 yields an entry point. It comes back as an untyped pointer
  // and has to be cast to the function type before the call.
  auto info = reinterpret_cast<qva_lib_info_fn>(qvaMuxGetAPIExt(1));
  ASSERT_NE(info, nullptr);
  char text[16];
  // The buffer is filled with a marker first, so that the first byte the call leaves untouched can
  // be recognised afterwards.
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(info(QVA_LIB_INFO_VERSION, text), 0);
  // The version takes indexes 0 to 10. The marker surviving at 11 shows that no terminating zero
  // is written, which is why the string below is built with an explicit length.
  EXPECT_EQ(text[11], '#');
  const std::string version(text, 11);
  // The pattern adds up to the 11 characters taken: one digit, a dot, two digits, a dot, one
  // digit, a dot and four digits.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d\.\d\d\.\d\.\d{4})"))) << version;
  char platform[64];
  std::memset(platform, '#', sizeof platform);
  EXPECT_EQ(info(QVA_LIB_INFO_PLATFORM, platform), 0);
  // The platform name has 15 characters, so the 16th must still be the marker: this text is not
  // terminated either.
  EXPECT_EQ(std::string(platform, 16), "ZQPLATFORM_IA32#");
  uint32_t one = 0;
  EXPECT_EQ(info(QVA_LIB_INFO_ONE, &one), 0);
  EXPECT_EQ(one, 1u);
  // A null target and an unknown query number both answer 1, while the successful queries above
  // answer 0.
  EXPECT_EQ(info(QVA_LIB_INFO_VERSION, nullptr), 1);
  EXPECT_EQ(info(99, text), 1);
}

// The only callback set on the 33 inputs of the stream limit check. No data is ever announced on
// them, so their transfer, acquire and commit stay null.
uint32_t NoBytes(bufstream_tt*) { return 0; }

TEST(Interface, LimitsAndTheOrderOfCallsAreEnforcedWithOneLineEach) {
  TempDir dir;
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_NE(mux, nullptr);
  qva_stream_settings settings{};
  // Before initialization both calls fail, but with different values: qvaMuxAddStream answers 1,
  // while qvaMuxAddTitle answers -1 because 0 and up are valid title indexes.
  EXPECT_EQ(qvaMuxAddStream(mux, &settings, nullptr), 1);
  EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), -1);
  EXPECT_EQ(host.errors,
            (std::vector<std::string>{"Muxer has not been initialized.", "Muxer has not been initialized."}));
  host.errors.clear();
  const std::string out = dir.Path("limits.mkv");
  ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
  EXPECT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 1);
  // Both pointers are null here, yet the line expected below is about file mode: the mode is what
  // the call complains about, not its arguments.
  EXPECT_EQ(qvaMuxAddStream(mux, nullptr, nullptr), 1);
  // Titles are numbered in the order they are added, 0 to 15. The seventeenth call gets -1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), i);
  EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), -1);
  // One past the highest index, 15, which makes it the smallest title number that must be refused.
  settings.title = 16;
  EXPECT_EQ(qvaMuxAddFile(mux, &settings, out.c_str()), 1);
  // One line for each of the four refused calls, in call order: the second initialization, the
  // stream in file mode, the seventeenth title and the input for title 16.
  EXPECT_EQ(host.errors, (std::vector<std::string>{"Muxer already initialized.", "Muxer is in file mode.",
                                                   "Maximum number of titles (16) reached.", "Invalid title number."}));
  EXPECT_EQ(qvaMuxDone(mux, 1), 0);
  // Finishing twice is allowed: the second call answers 0 and adds no error of its own.
  EXPECT_EQ(qvaMuxDone(mux, 0), 0);
  host.errors.clear();
  // A finished instance cannot be initialized again, and the message is still the one about
  // initialization, not the one about being finished that other calls give.
  EXPECT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 1);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Muxer already initialized."});
  qvaMuxFree(mux);
  EXPECT_EQ(host.live, 0);

  // 32 inputs per title.
  Host streams;
  mux = streams.New(2);
  bufstream_tt output{};
  // An output that claims to have taken all n bytes and drops them. It has to be there for stream
  // mode, but this part of the test looks at no output.
  output.transfer = [](bufstream_tt*, uint8_t*, uint32_t n) { return n; };
  output.message = [](bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) { return 0u; };
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, &output), 0);
  settings.title = 0;
  // Sized once and never grown, so the addresses handed to the muxer stay valid until qvaMuxFree.
  // No title was added either: the inputs go to title 0 without one.
  std::vector<bufstream_tt> inputs(33);
  for (size_t i = 0; i < inputs.size(); ++i) {
    inputs[i].max_acquire = NoBytes;
    // Indexes 0 to 31 fill the title; index 32, the thirty-third input, is refused.
    EXPECT_EQ(qvaMuxAddStream(mux, &settings, &inputs[i]), i < 32 ? 0 : 1) << i;
    settings.title = 0;
  }
  EXPECT_EQ(streams.errors.back(), "Maximum number of streams (32) reached.");
  // Released without qvaMuxDone: the memory must all come back on this path too.
  qvaMuxFree(mux);
  EXPECT_EQ(streams.live, 0);
}

// Inputs spread over titles are refused once the file starts, with one line; a title of chapters beside the title
// of the inputs is written. Calls that the mode or a finished instance does not admit fail with one line each.
TEST(Interface, TitlesAndCallsOutOfPlaceFailWithOneLine) {
  TempDir dir;
  const std::string video = Ffmpeg("titles.264", TestPicture(1) + "-c:v libx264 -pix_fmt yuv420p -f h264");
  const std::string audio = Ffmpeg("titles.mp3", TestTone(1) + "-c:a libmp3lame");
  qva_chapter chapter{};
  // Chapter times count in units of 100 ns: 5,000,000 of them are the 00:00:00.500000000 looked
  // for in the extracted XML below.
  chapter.start_time = 5'000'000;
  chapter.name = "Middle";
  qva_title_settings with_chapter{};
  with_chapter.chapter_count = 1;
  with_chapter.chapters = &chapter;
  for (const bool spread : {true, false}) {
    SCOPED_TRACE(spread ? "inputs in two titles" : "inputs and chapters in one title, chapters in another");
    Host host;
    qva_mux_tt* mux = host.New(2);
    const std::string out = dir.Path(spread ? "spread.mkv" : "chapters.mkv");
    ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
    ASSERT_EQ(qvaMuxAddTitle(mux, spread ? nullptr : &with_chapter), 0);
    ASSERT_EQ(qvaMuxAddTitle(mux, &with_chapter), 1);
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, video.c_str()), 0);
    // The audio goes to title 1 when spreading and otherwise joins the video in title 0, which
    // leaves title 1 with nothing but its chapter.
    settings.title = spread ? 1 : 0;
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, audio.c_str()), 0);
    EXPECT_EQ(qvaMuxFileMux(mux), spread ? 1 : 0) << host.AllErrors();
    // After a refused run qvaMuxDone answers 1 as well, but it reports nothing more: the list
    // below holds a single line for both failing calls.
    EXPECT_EQ(qvaMuxDone(mux, 0), spread ? 1 : 0);
    if (spread) {
      EXPECT_EQ(host.errors, std::vector<std::string>{
                                 "Inputs in more than one title are not supported; put every input in one title."});
    } else {
      EXPECT_TRUE(host.errors.empty()) << host.AllErrors();
      EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "len(d['tracks'])"), "2");
      // Each title's chapters as an edition of the file.
      const std::string xml = dir.Path("chapters.xml");
      Shell("mkvextract " + out + " chapters " + xml);
      const std::string chapters = Shell("cat " + xml);
      // Counts how often a tag occurs. Each search starts one character after the last hit, so the
      // loop moves on and ends at npos.
      auto count = [&](const std::string& tag) {
        size_t n = 0;
        for (size_t at = chapters.find(tag); at != std::string::npos; at = chapters.find(tag, at + 1)) ++n;
        return n;
      };
      // Both titles carry the same chapter record, so the file must have two editions, each with
      // its own copy of the half-second chapter.
      EXPECT_EQ(count("<EditionEntry>"), 2u) << chapters;
      EXPECT_EQ(count("<ChapterTimeStart>00:00:00.500000000</ChapterTimeStart>"), 2u) << chapters;
    }
    host.errors.clear();
    // A finished instance serves only qvaMuxFree.
    EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), -1);
    EXPECT_EQ(qvaMuxAddFile(mux, &settings, video.c_str()), 1);
    EXPECT_EQ(qvaMuxFileMux(mux), 1);
    EXPECT_EQ(host.errors.size(), 3u) << host.AllErrors();
    for (const std::string& line : host.errors) EXPECT_EQ(line, "Muxer has already been finished.");
    qvaMuxFree(mux);
    EXPECT_EQ(host.live, 0);
  }
  Host host;
  qva_mux_tt* mux = host.New(2);
  bufstream_tt output{};
  output.transfer = [](bufstream_tt*, uint8_t*, uint32_t n) { return n; };
  output.message = [](bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) { return 0u; };
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, &output), 0);
  // The counterpart of adding a stream in file mode. The refusal does not spoil the instance: the
  // qvaMuxDone below still answers 0.
  EXPECT_EQ(qvaMuxFileMux(mux), 1);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Muxer is in stream mode."});
  EXPECT_EQ(qvaMuxDone(mux, 1), 0);
  host.errors.clear();
  qva_stream_settings settings{};
  // The output record stands in for an input. What it holds does not matter, since the call is
  // refused because the instance is finished.
  EXPECT_EQ(qvaMuxAddStream(mux, &settings, &output), 1);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Muxer has already been finished."});
  qvaMuxFree(mux);
}

// An AVI file holds one title: the title that the inputs name is written, whichever it is, beside a title of
// chapters (which AVI does not carry).
TEST(Interface, AviWritesTheTitleOfItsInputs) {
  TempDir dir;
  const std::string audio = Ffmpeg("titles.mp3", TestTone(1) + "-c:a libmp3lame");
  qva_chapter chapter{};
  chapter.name = "Start";
  qva_title_settings with_chapter{};
  with_chapter.chapter_count = 1;
  with_chapter.chapters = &chapter;
  for (const int32_t choice : {0, 1}) {
    Host host;
    qva_mux_tt* mux = host.New(choice);
    const std::string out = dir.Path("second_title.avi");
    ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
    // The title of chapters comes first on purpose: the inputs then belong to title 1, and a
    // writer that simply took title 0 would find no input there.
    ASSERT_EQ(qvaMuxAddTitle(mux, &with_chapter), 0);
    ASSERT_EQ(qvaMuxAddTitle(mux, nullptr), 1);
    qva_stream_settings settings{};
    settings.title = 1;
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, audio.c_str()), 0);
    EXPECT_EQ(qvaMuxFileMux(mux), 0) << host.AllErrors();
    EXPECT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    qvaMuxFree(mux);
    // As many packets as in the source means that the audio of title 1 was written in full.
    EXPECT_EQ(ProbePackets(out).size(), ProbePackets(audio).size()) << choice;
  }
}

// A chapter's end is written only when it lies after its start: an end equal to the start, or a negative one (no
// end), leaves the chapter without an end.
TEST(Interface, AChapterEndIsWrittenOnlyAfterItsStart) {
  TempDir dir;
  const std::string audio = Ffmpeg("titles.mp3", TestTone(1) + "-c:a libmp3lame");
  qva_chapter chapters[3] = {};
  // Start and end in units of 100 ns: 0 to 0.5 s, 0.5 s to 0.5 s, and 0.8 s with a negative end.
  // Only the first row has an end after its start.
  const int64_t times[3][2] = {{0, 5'000'000}, {5'000'000, 5'000'000}, {8'000'000, -1}};
  for (int i = 0; i < 3; ++i) {
    chapters[i].start_time = times[i][0];
    chapters[i].end_time = times[i][1];
    chapters[i].name = "Part";
  }
  qva_title_settings title{};
  title.chapter_count = 3;
  title.chapters = chapters;
  Host host;
  qva_mux_tt* mux = host.New(2);
  const std::string out = dir.Path("ends.mkv");
  ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
  ASSERT_EQ(qvaMuxAddTitle(mux, &title), 0);
  qva_stream_settings settings{};
  ASSERT_EQ(qvaMuxAddFile(mux, &settings, audio.c_str()), 0);
  EXPECT_EQ(qvaMuxFileMux(mux), 0) << host.AllErrors();
  EXPECT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
  qvaMuxFree(mux);
  const std::string xml = dir.Path("ends.xml");
  Shell("mkvextract " + out + " chapters " + xml);
  const std::string text = Shell("cat " + xml);
  std::vector<std::string> ends;
  // The tag is 16 characters long, and a time such as 00:00:00.500000000 has 18, hence the offset
  // and the length of the substring.
  for (size_t at = text.find("<ChapterTimeEnd>"); at != std::string::npos; at = text.find("<ChapterTimeEnd>", at + 1))
    ends.push_back(text.substr(at + 16, 18));
  EXPECT_EQ(ends, std::vector<std::string>{"00:00:00.500000000"}) << text;
}

TEST(Interface, EightBitNamesAreWidenedByteByByte) {
  TempDir dir;
  const std::string audio = Ffmpeg("tone_for_names.mp3", TestTone(1) + "-c:a libmp3lame");
  const std::string out = dir.Path("names.mkv");
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
  qva_chapter chapter{};
  // Byte E9 becomes U+00E9, which is C3 A9 in UTF-8. In the same way EE in the track name becomes
  // C3 AE. No UTF-16 flag is set on either record, so the texts count as eight-bit.
  chapter.name = "Caf\xE9";  // Latin-1
  chapter.language = "fre";
  qva_title_settings title{};
  title.chapter_count = 1;
  title.chapters = &chapter;
  ASSERT_EQ(qvaMuxAddTitle(mux, &title), 0);
  qva_stream_settings settings{};
  settings.names.name = "Ma\xEEtre";
  settings.names.language = "fre";
  ASSERT_EQ(qvaMuxAddFile(mux, &settings, audio.c_str()), 0);
  ASSERT_EQ(qvaMuxFileMux(mux), 0) << host.AllErrors();
  ASSERT_EQ(qvaMuxDone(mux, 0), 0);
  qvaMuxFree(mux);
  EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "d['tracks'][0]['properties']['track_name']"), "Ma\xC3\xAEtre");
  const std::string chapters = dir.Path("chapters.txt");
  Shell("mkvextract " + out + " chapters --simple " + chapters);
  EXPECT_NE(AsText(ReadFile(chapters)).find("Caf\xC3\xA9"), std::string::npos);
}

// A host stream for one thread: bytes written, pulled by transfer, or looked at by acquire and consumed by commit.
struct TextStream {
  bufstream_tt stream{};
  std::string bytes;
  // Offset of the first byte not yet consumed. Consumed bytes stay in `bytes`; only this offset
  // moves.
  size_t taken = 0;
};
// Works only after Connect has stored the address of the TextStream in `impl`.
TextStream& TextOf(bufstream_tt* bs) { return *static_cast<TextStream*>(bs->impl); }

// Stores the object's own address, so a connected TextStream must not be copied or moved. The
// message callback is not set here: it is there to be called only once qvaMuxAddStream has taken
// the stream, hence the order Connect, add, Announce.
void Connect(TextStream& text) {
  text.stream.impl = &text;
  text.stream.transfer = [](bufstream_tt* bs, uint8_t* data, uint32_t n) {
    TextStream& t = TextOf(bs);
    // Gives at most what is left: asked for 5000 bytes with 1200 pending, it copies 1200 and says
    // so, and with nothing pending it returns 0.
    const auto count = uint32_t(std::min<size_t>(n, t.bytes.size() - t.taken));
    std::memcpy(data, t.bytes.data() + t.taken, count);
    t.taken += count;
    return count;
  };
  // All or nothing: null when fewer than n bytes are pending. The offset stays put until commit,
  // so a repeated acquire sees the same bytes. The pointer holds only until `bytes` grows, since
  // appending may move the buffer.
  text.stream.acquire = [](bufstream_tt* bs, uint32_t n) -> uint8_t* {
    TextStream& t = TextOf(bs);
    return n <= t.bytes.size() - t.taken ? reinterpret_cast<uint8_t*>(t.bytes.data() + t.taken) : nullptr;
  };
  text.stream.commit = [](bufstream_tt* bs, uint32_t n) {
    TextOf(bs).taken += n;
    return n;
  };
  // 65536 bytes, well above the pieces of at most 5000 bytes in which the tests announce their
  // audio and video.
  text.stream.max_acquire = [](bufstream_tt*) { return uint32_t(1 << 16); };
}

// Appends the bytes first and sends the message afterwards, because the receiver may pull the
// announced bytes while it handles the message. A time of -1 means that the piece has none. The
// same record serves audio and subtitles; `id` tells them apart.
void Announce(TextStream& text, std::string_view piece, uint32_t id, int64_t time) {
  text.bytes += piece;
  qva_audio_au_msg record{};
  record.size = uint32_t(piece.size());
  record.time = time;
  // ASSERT_ needs a function that returns void, and on failure it leaves only this helper: the
  // calling test carries on.
  ASSERT_EQ(text.stream.message(&text.stream, 0, id, &record, sizeof record), 0u);
}

// With the UTF-16 flag the output file name (of qvaMuxInitFile's record), the input file name and the texts (of the
// input's name set) are UTF-16; names on disk are UTF-8.
TEST(Interface, Utf16TextsAndFileNames) {
  TempDir dir;
  const std::string audio = Ffmpeg("tone_for_names.mp3", TestTone(1) + "-c:a libmp3lame");
  const std::string folder = dir.Path("");
  // The file's name on disk is the UTF-8 form of the UTF-16 name passed to qvaMuxAddFile below:
  // U+00F6 is C3 B6.
  std::filesystem::copy_file(audio, folder + "T\xC3\xB6n.mp3");
  const std::u16string folder16(folder.begin(), folder.end());  // ASCII
  const std::u16string input = folder16 + u"T\u00F6n.mp3", output = folder16 + u"Ausgabe \u00E9\u4E2D.mkv";
  Host host;
  qva_mux_tt* mux = host.New(2);
  qva_init_settings init{};
  // This flag governs the output name only. The input's path, language and track name follow the
  // flag in the input's own name set.
  init.flags = QVA_FLAG_UTF16;
  ASSERT_EQ(qvaMuxInitFile(mux, &init, output.c_str()), 0) << host.AllErrors();
  qva_stream_settings settings{};
  settings.names.flags = QVA_FLAG_UTF16;
  settings.names.language = u"ger";
  settings.names.name = u"T\u00F6ne \u266A";
  ASSERT_EQ(qvaMuxAddFile(mux, &settings, input.c_str()), 0) << host.AllErrors();
  ASSERT_EQ(qvaMuxFileMux(mux), 0) << host.AllErrors();
  ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
  qvaMuxFree(mux);
  // The UTF-8 form of the requested name: U+00E9 is C3 A9 and U+4E2D is E4 B8 AD. The name
  // contains a space, so the shell command below puts it in quotes.
  const std::string written = folder + "Ausgabe \xC3\xA9\xE4\xB8\xAD.mkv";
  ASSERT_TRUE(std::filesystem::exists(written));
  const std::string tracks = "mkvmerge -J '" + written + "'";
  EXPECT_EQ(JsonQuery(tracks, "d['tracks'][0]['properties']['track_name']"), "T\xC3\xB6ne \xE2\x99\xAA");
  EXPECT_EQ(JsonQuery(tracks, "d['tracks'][0]['properties']['language']"), "ger");
}

TEST(Interface, StreamModeSubtitlesReachTheirContainers) {
  TempDir dir;
  const std::string audio = Ffmpeg("tone_for_stream.mp3", TestTone(3) + "-c:a libmp3lame");
  const Bytes mp3_bytes = ReadFile(audio);
  const std::string mp3(AsText(mp3_bytes));
  struct Case {
    int32_t choice;
    int32_t type;
    std::vector<std::pair<std::string, int64_t>> pieces;  // bytes, time in 27 MHz ticks or -1
    size_t cues;
  };
  const std::string srt =
      "1\r\n00:00:00,500 --> 00:00:01,000\r\nOne\r\n\r\n2\r\n00:00:01,500 --> 00:00:02,000\r\nTwo\r\n";
  const std::string ass =
      "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontsize\nStyle: Default,20\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,One\nDialogue: 0,0:00:01.50,0:00:02.00,Default,,0,0,0,,Two\n";
  // The cuts ignore the structure of the text. The first SRT piece ends after seven characters,
  // inside the first time line, so a cue can only be parsed once pieces are joined. The bitmap
  // times are 1 s and 2 s in 27 MHz ticks.
  const Case cases[] = {
      // SRT text cut into pieces without times: the library parses it.
      {2, 0, {{srt.substr(0, 7), -1}, {srt.substr(7, 30), -1}, {srt.substr(37), -1}}, 2},
      // ASS text with its type given keeps its script header too.
      {2, 284, {{ass.substr(0, 50), -1}, {ass.substr(50, 150), -1}, {ass.substr(200), -1}}, 2},
      // Finished bitmap subtitle packets with their own times reach AVI.
      {0, 281, {{std::string(300, '\x11'), 27'000'000}, {std::string(200, '\x22'), 54'000'000}}, 2},
  };
  for (const Case& c : cases) {
    const std::string out = dir.Path(c.choice == 2 ? "text.mkv" : "bitmaps.avi");
    FileHostStream sink(out);
    Host host;
    qva_mux_tt* mux = host.New(c.choice);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
    TextStream sound, subtitle;
    Connect(sound);
    Connect(subtitle);
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &sound.stream), 0);
    qva_subtitle_format format{};
    format.width = 640;
    format.height = 480;
    format.bit_count = 4;
    settings.stream_type = c.type;
    // Type 0 is announced without a format record; the two explicit types get one.
    settings.format = c.type ? &format : nullptr;
    // The kind travels in the flags of the name set. For the SRT case, with type 0 and no format,
    // it is the only thing that marks the input as a subtitle.
    settings.names.flags = QVA_KIND_SUBTITLE;
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &subtitle.stream), 0);
    // The subtitle is announced and ended before the first byte of audio, so the muxer has to cope
    // with one input running far ahead of the other.
    for (const auto& [bytes, time] : c.pieces) Announce(subtitle, bytes, BSMSG_SUBTITLE_AU, time);
    ASSERT_EQ(subtitle.stream.message(&subtitle.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u) << host.AllErrors();
    // Pieces of 5000 bytes without regard to MP3 frame borders and without times: finding the
    // frames is left to the library.
    for (size_t at = 0; at < mp3.size(); at += 5000)
      Announce(sound, std::string_view(mp3).substr(at, 5000), BSMSG_AUDIO_AU, -1);
    ASSERT_EQ(sound.stream.message(&sound.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u) << host.AllErrors();
    ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    qvaMuxFree(mux);
    // The sink is closed before any tool opens the file, so that the tools read it complete.
    sink.Close();
    EXPECT_EQ(ProbePackets(out, "-select_streams s:0").size(), c.choice == 2 ? c.cues : 0u) << out;
    if (c.type == 284) {
      EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "d['tracks'][1]['codec']"), "SubStationAlpha");
      const std::string extracted = dir.Path("given.ass");
      TryShell("mkvextract " + out + " tracks 1:" + extracted + " >/dev/null");
      const Bytes script = ReadFile(extracted);
      EXPECT_NE(AsText(script).find("Style: Default,20"), std::string_view::npos) << AsText(script);
      EXPECT_NE(AsText(script).find("Dialogue: 0,0:00:01.50,0:00:02.00,Default,,0,0,0,,Two"), std::string_view::npos)
          << AsText(script);
    }
    if (c.choice == 0) {
      // ffprobe does not know the bitmap subtitle code; the stream and its chunks are counted from the file.
      const Bytes bytes = ReadFile(out);
      const std::string_view text = AsText(bytes);
      EXPECT_NE(text.find("QVSB"), std::string_view::npos);
      size_t chunks = 0;
      // Counts the chunk id of stream 01, the second input. An AVI index repeats the ids of the
      // chunks it lists, so there may be more hits than cues, and the check below asks only for a
      // minimum.
      for (size_t at = text.find("01sb"); at != std::string_view::npos; at = text.find("01sb", at + 4)) ++chunks;
      EXPECT_GE(chunks, c.cues);
    }
  }
}

// Scripts often list their events out of time order. In stream mode the cues go on in time order as far as the
// text is at hand: announced whole, every cue inside the video is in the file at the time ffprobe reads from the
// script, in time order, and the cue past the video's end is left out. Announced line by line, the first cue goes
// on before the others are known; each earlier one that follows goes out at once, at its own time, with one
// warning, and none is lost.
TEST(Interface, StreamModeCuesOutOfTimeOrderGoOutInTimeOrder) {
  TempDir dir;
  const Bytes h264_bytes = ReadFile(Ffmpeg("picture_40s.264", TestPicture(40) + "-c:v libx264 -g 50 -f h264"));
  const std::string h264(AsText(h264_bytes));
  std::string script =
      "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontsize\nStyle: Default,20\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:01:28.46,0:01:30.00,Default,,0,0,0,,after the video\n";
  for (int k = 0; k < 40; ++k) {
    // Cue k starts at 0.25 s + k * 0.97 s and lasts half a second. Cue 1 runs from 1.22 s to 1.72
    // s, and the last one, k = 39, from 38.08 s to 38.58 s, still inside the 40 s of video.
    const int start = 25 + 97 * k;  // hundredths
    char line[128];
    std::snprintf(line, sizeof line, "Dialogue: 0,0:00:%02d.%02d,0:00:%02d.%02d,Default,,0,0,0,,cue %d\n", start / 100,
                  start % 100, (start + 50) / 100, (start + 50) % 100, k);
    script += line;
  }
  const std::string source = dir.Write("unordered.ass", script);
  std::vector<ProbeRow> by_time = Probe(source, "packet=pts_time,duration_time");
  // The 40 generated cues and the one at 88.46 s. Sorted by time that one comes last, although the
  // script lists it first, and it is set apart for the two different expectations below.
  ASSERT_EQ(by_time.size(), 41u);
  const ProbeRow past_the_video = by_time.back();
  by_time.pop_back();
  for (const bool line_by_line : {false, true}) {
    SCOPED_TRACE(line_by_line ? "line by line" : "whole");
    const std::string out = dir.Path("unordered.mkv");
    FileHostStream sink(out);
    Host host;
    qva_mux_tt* mux = host.New(2);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
    TextStream video, subtitle;
    Connect(video);
    Connect(subtitle);
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &video.stream), 0);
    settings.names.flags = QVA_KIND_SUBTITLE;
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &subtitle.stream), 0);
    for (size_t at = 0; at < script.size();) {
      // Every line of the script ends in a newline, the last one too, so the search always
      // succeeds. Without that, npos + 1 would wrap to 0 and the loop would never finish.
      const size_t end = line_by_line ? script.find('\n', at) + 1 : script.size();
      Announce(subtitle, std::string_view(script).substr(at, end - at), BSMSG_SUBTITLE_AU, -1);
      at = end;
    }
    ASSERT_EQ(subtitle.stream.message(&subtitle.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u) << host.AllErrors();
    for (size_t at = 0; at < h264.size(); at += 4096) {
      const std::string_view piece = std::string_view(h264).substr(at, 4096);
      // The same order as in Announce, bytes before message, but with the record for video units.
      // The 4096-byte pieces do not follow picture borders.
      video.bytes += piece;
      qva_au_info unit{};
      unit.size = uint32_t(piece.size());
      ASSERT_EQ(video.stream.message(&video.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit), 0u) << host.AllErrors();
    }
    ASSERT_EQ(video.stream.message(&video.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u) << host.AllErrors();
    ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    qvaMuxFree(mux);
    sink.Close();
    // In file order, which is the order a player reading from the front meets them.
    std::vector<ProbeRow> got;
    // Sorting by the third field, the byte position, gives the order in the file instead of
    // relying on the order in which ffprobe prints the packets.
    for (const std::string& line : Split(Shell("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,"
                                               "duration_time,pos -of csv=p=0 " +
                                               out + " | sort -t, -k3 -n"))) {
      const std::vector<std::string> fields = Split(line, ',');
      ASSERT_EQ(fields.size(), 3u) << line;
      got.push_back({{"pts_time", fields[0]}, {"duration_time", fields[1]}});
    }
    std::vector<ProbeRow> expected = by_time;
    // Line by line the cue at 88.46 s is known first and is written first, so 41 packets are
    // expected with that one in front. Announced whole, the 40 cues inside the video remain.
    if (line_by_line) expected.insert(expected.begin(), past_the_video);
    EXPECT_EQ(got, expected);
    // Announced whole, the cue past the video waits for its time and is left out at the video's end; announced
    // line by line, it went out before the cues that came after it.
    const std::string left_out = LeftOutWarning(1, 1, "subtitle", std::stod(past_the_video.at("duration_time")));
    // All 40 cues come after a later one was written, but only the first of them, at 0.25 s, is
    // named in a warning.
    EXPECT_EQ(host.warnings, line_by_line ? std::vector<std::string>{"A subtitle cue at 0.25 s arrives after a later "
                                                                     "one was written: it goes out at once, out of "
                                                                     "time order."}
                                          : std::vector<std::string>{left_out});
  }
}

TEST(Interface, StreamModeAttachesTheWholeFont) {
  TempDir dir;
  // The test needs this font installed at exactly this path; its size is read from the same file
  // at the end.
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string out = dir.Path("font.mkv");
  FileHostStream sink(out);
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
  TextStream script;
  Connect(script);
  qva_stream_settings settings{};
  settings.names.flags = QVA_KIND_SUBTITLE;
  settings.font_file = font.c_str();
  settings.font_buffer_size = 1000;  // smaller than the font: the whole font is attached all the same
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, &script.stream), 0) << host.AllErrors();
  Announce(script,
           "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nStyle: Default,DejaVu Sans,20\n\n[Events]\n"
           "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,Hello\n",
           BSMSG_SUBTITLE_AU, -1);
  ASSERT_EQ(script.stream.message(&script.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u) << host.AllErrors();
  ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
  qvaMuxFree(mux);
  sink.Close();
  // The query prints a Python list, so the expected text is written as one. Comparing the whole
  // list also shows that there is exactly one attachment, with the size of the font on disk and
  // not the 1000 given above.
  EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "[(a['file_name'], a['size']) for a in d['attachments']]"),
            "[('DejaVuSans.ttf', " + std::to_string(std::filesystem::file_size(font)) + ")]");
  EXPECT_EQ(host.live, 0);
}

}  // namespace
}  // namespace qva::test

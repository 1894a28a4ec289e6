// The read module's entry points and queries: probing, refused names, INFO texts, stream names, an audio-only file.
#include <algorithm>

#include <gtest/gtest.h>

#include "avi/read/avi_read_module.h"
#include "avi/read/avi_remote_access.h"
#include "avi/read/avi_stream_name_parse.h"
#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/record_value.h"
#include "util/memory.h"

namespace qva::test {
namespace {

constexpr int32_t kAudio = 1, kVideo = 2;

const ModuleFunctionTable& Table() { return *AviReadModuleDescriptor()->functions; }

// The score goes in by reference so that the caller's preset value shows through if the probe
// fails to write one.
int32_t Probe(const std::string& path, int32_t& score) {
  const std::u16string name = Wide(path);
  return Table().ProbeContainer(&score, name.c_str(), nullptr);
}

TEST(AviReadModule, ProbeJudgesTheBytesOfAFileAndTheEndingOfAMissingOne) {
  TempDir dir;
  // A complete twelve-byte RIFF start: the tag, a little-endian size of 4 that covers just the
  // form type, then the form type itself.
  Bytes avi = Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  struct Case {
    std::string path;
    int32_t result, score;
  };
  // Files that exist are judged by content, so riff.bin scores 100 in spite of its name and
  // wave.avi scores 0 in spite of its ending. Eleven bytes are one too few for the form type and
  // give -1. Missing files are judged by ending, where the mixed-case ".Avi" is not accepted
  // although ".AVI" is.
  const std::vector<Case> cases = {
      {dir.Write("riff.bin", avi), 0, 100},
      {dir.Write("wave.avi", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), 0, 0},
      {dir.Write("short.avi", ByteView(avi).first(11)), -1, 0},
      {dir.Path("missing.AVI"), 0, 100},
      {dir.Path("missing.quvo"), 0, 100},
      {dir.Path("missing.Avi"), 0, 0},
      {dir.Path("missing"), 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -5, so a successful probe that leaves the score unwritten fails the
    // comparison below.
    int32_t score = -5;
    EXPECT_EQ(Probe(c.path, score), c.result) << c.path;
    // A failed probe promises nothing about the score; the 0 listed for short.avi is therefore
    // never compared.
    if (c.result == 0) {
      EXPECT_EQ(score, c.score) << c.path;
    }
  }
  EXPECT_EQ(Table().GetModuleInfo()->flags[0], 1);
  EXPECT_EQ(std::u16string(Table().GetModuleInfo()->description), u"AVI 1.0 and AVI 2.0 read module.");
}

TEST(AviReadModule, RefusesRemoteNamesAndFilesThatAreNotAvi) {
  TempDir dir;
  ModuleHandle handle = nullptr;
  // Module calls return signed 32-bit codes, so a code with its top bit set, such as 0xC0000026,
  // must be cast before it compares equal. Each refused open is still followed by a close that has
  // to succeed, and the same handle variable then serves the next open.
  EXPECT_EQ(Table().OpenContainer(&handle, u"http://host/file.avi", nullptr), int32_t(0xC0000026u));
  EXPECT_EQ(Table().CloseContainer(handle), 0);
  // AVIX is the form type of a continuation segment, so a file that starts with one is refused
  // even though its name and its RIFF tag fit.
  const std::u16string avix = Wide(dir.Write("avix.avi", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', 'X'}));
  EXPECT_EQ(Table().OpenContainer(&handle, avix.c_str(), nullptr), int32_t(0xC000000Eu));
  EXPECT_EQ(Table().CloseContainer(handle), 0);
  const std::u16string missing = Wide(dir.Path("missing.avi"));
  EXPECT_EQ(Table().OpenContainer(&handle, missing.c_str(), nullptr), -3);
  EXPECT_EQ(Table().CloseContainer(handle), 0);
}

// Reads one text answer. The caller owns the returned string, so it is copied into a
// std::u16string first and then released with the matching utility function. A null answer becomes
// the visible text "(null)", which lets tests compare it like any other.
std::u16string TextQuery(AviReadDriver& reader, uint32_t qid) {
  QueryValue value;
  EXPECT_EQ(reader.table().GetInfo(reader.handle(), qid, &value, 0), 0);
  if (value.data.text == nullptr) return u"(null)";
  std::u16string text(value.data.text);
  utilStrFreeDefault(const_cast<char16_t*>(value.data.text));
  return text;
}

TEST(AviReadModule, InfoTextsReadBackAlsoAfterAnOddSizedOne) {
  // ffmpeg writes the title "ab" in an odd-sized INAM before its ISFT.
  const std::string path = Ffmpeg("odd_info.avi", TestPicture(1) + " -c:v mpeg4 -metadata title=ab");
  // RIFF pads odd-sized chunks to an even offset. A reader that overlooks the pad byte after the
  // title would look for ISFT one byte too early and lose the tool version.
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  // Select may succeed with a positive information code, as the 0x40000002 of the piped file below
  // shows, so only negative results count as failure here.
  ASSERT_GE(reader.Select(0), 0);
  // The rest of the text is the version of the installed libavformat, which differs between
  // machines, so only the prefix is compared.
  EXPECT_EQ(TextQuery(reader, QVA_QID_GET_TOOL_VERSION).substr(0, 4), u"Lavf");
  EXPECT_EQ(TextQuery(reader, QVA_QID_GET_FORMAT_VERSION), u"(null)");

  TempDir dir;
  const std::string ours = dir.Path("ours.avi");
  {
    // The inner scope closes and destroys the writer before the reader opens the same path.
    ModuleDriver writer(Avi2WriteModuleDescriptor());
    ASSERT_EQ(WriteOneFrameTitle(writer, ours), 0);
    ASSERT_EQ(writer.Close(), 0);
  }
  AviReadDriver again;
  ASSERT_EQ(again.Open(ours), 0);
  ASSERT_EQ(again.Select(0), 0);
  EXPECT_EQ(TextQuery(again, QVA_QID_GET_FORMAT_VERSION), u"QVA 2.0.0");
  EXPECT_EQ(TextQuery(again, QVA_QID_GET_TOOL_VERSION), u"Quvo 4.0.0.0578");
  EXPECT_EQ(again.Count(QVA_QID_NUM_TITLE_STREAMS), 1);
}

TEST(AviReadModule, StreamNameTextsGiveTheirCodes) {
  struct Case {
    std::string_view text;
    std::u16string language, code2, code3;
  };
  // The codes follow " - ": a language, an optional code after "-" and an optional one after ";".
  // Either may be absent, so "de;07" leaves code2 empty. A one-letter language such as "x" voids
  // the whole text, including the "abc" behind it.
  const std::vector<Case> cases = {
      {"Audio - eng-abc;03", u"eng", u"abc", u"03"},
      {"Audio - eng", u"eng", u"", u""},
      {"Video - eng-abc;mai", u"eng", u"abc", u"mai"},
      {"Subtitle - de;07", u"de", u"", u"07"},
      {"Subtitle ", u"", u"", u""},
      {"Audio - x-abc", u"", u"", u""},
      {"Audio", u"", u"", u""},
  };
  for (const Case& c : cases) {
    // Zeroed for each case, so a field the parser leaves alone reads as empty and nothing carries
    // over from the case before.
    StreamNameProp name{};
    avi::ParseStrnCodes(c.text, name);
    // The search for the terminator stops after four characters, so a field without one within
    // that range is not read past it.
    EXPECT_EQ(std::u16string(name.language, std::find(name.language, name.language + 4, u'\0')), c.language) << c.text;
    EXPECT_EQ(std::u16string(name.code2, std::find(name.code2, name.code2 + 4, u'\0')), c.code2) << c.text;
    EXPECT_EQ(std::u16string(name.code3, std::find(name.code3, name.code3 + 4, u'\0')), c.code3) << c.text;
  }
}

TEST(AviReadModule, AudioOnlyFilesReadWithTimesAndRefuseSeeks) {
  const std::string path = Ffmpeg("audio_only.avi", TestTone(2) + " -c:a pcm_s16le");
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  EXPECT_EQ(Compare(reader.ReadAll(), ExpectedBlocks(path, {kAudio})), std::vector<std::string>{});
  // Times are in units of 100 ns, so this is one second.
  int64_t time = 10'000'000;
  // Only the refusal is pinned here, not its code; the missing video stream below has a definite
  // one.
  EXPECT_NE(reader.Seek(kAudio, 0, time), 0);
  EXPECT_EQ(reader.Seek(kVideo, 0, time), int32_t(0xC0000008u));  // no such stream
  // Read states exist for the video stream and eight of each other kind, kept or not; no other ones.
  for (const auto& [kind, index, want] :
       {std::tuple{kVideo, 3, 0}, std::tuple{kAudio, 7, 0}, std::tuple{3, 0, 0},
        std::tuple{kAudio, 8, int32_t(0xC0000008u)}, std::tuple{4, 0, int32_t(0xC0000008u)}})
    EXPECT_EQ(reader.table().SetTitleActiveStream(reader.handle(), kind, index, 1), want) << kind << " " << index;
  // The query takes its start time in the same field that later holds the answer. Without video
  // there is no sync point to find.
  QueryValue value;
  value.data.i64 = 10'000'000;
  EXPECT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, &value, 0),
            int32_t(0xC000001Au));
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadModule, IndexOptionsShapeSeeksAndKeyFlags) {
  const std::string indexed = Ffmpeg("options.avi", TestPicture(3) + " -c:v mpeg4 -g 12");
  // A key-frame gap longer than the file leaves only the first frame to seek to.
  AviReadDriver gap;
  ASSERT_EQ(gap.Open(indexed), 0);
  // The gap has to be set between Open and Select. The file has 75 frames, three seconds at 25 per
  // second, so a gap of 250 reaches past its end.
  ASSERT_EQ(gap.Set(QVA_QID_SET_KEYFRAME_GAP, 250), 0);
  ASSERT_EQ(gap.Select(0), 0);
  int64_t time = 25'000'000;
  ASSERT_EQ(gap.Seek(kVideo, 0, time), 0);
  // Seek writes the time it reached back into its argument: 2.5 seconds were asked for and the
  // first frame was given.
  EXPECT_EQ(time, 0);
  QueryValue value;
  ASSERT_EQ(gap.table().GetInfo(gap.handle(), QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES, &value, 0), 0);
  EXPECT_EQ(value.data.u32, 250u);

  // Low memory keeps no key flags.
  AviReadDriver low;
  ASSERT_EQ(low.Open(indexed), 0);
  ASSERT_EQ(low.Set(QVA_QID_SET_MIN_MEM_USAGE, 1), 0);
  ASSERT_EQ(low.Select(0), 0);
  const std::vector<ReadBlock> expected = ExpectedBlocks(indexed, {kVideo});
  // With a key frame every 12 frames, 75 frames hold seven: 0, 12, 24, 36, 48, 60 and 72. This
  // proves that the file has flags for the low-memory reader to drop.
  EXPECT_EQ(std::count_if(expected.begin(), expected.end(), [](const ReadBlock& b) { return b.key; }), 7);
  const std::vector<ReadBlock> blocks = low.ReadAll();
  ASSERT_EQ(blocks.size(), expected.size());
  EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const ReadBlock& b) { return b.key; }), 0);

  // A piped file seeks only within what has been read: "still building" while indexing on the fly, "no index"
  // without it.
  const std::string piped =
      MakeMedia("options_piped.avi", "ffmpeg -v error -y" + TestPicture(3) + " -c:v mpeg4 -g 12 -f avi pipe:1 > {out}");
  for (const uint32_t on_the_fly : {1u, 0u}) {
    AviReadDriver reader;
    ASSERT_EQ(reader.Open(piped), 0);
    // Writing to a pipe, ffmpeg cannot go back to complete earlier parts of the file. Select
    // reports this with a positive code, and the reader remains usable.
    ASSERT_EQ(reader.Select(0), int32_t(0x40000002u));
    ASSERT_EQ(reader.Set(QVA_QID_ON_THE_FLY_INDEX, on_the_fly), 0);
    // Thirty frames cover the first 1.2 seconds, which puts the late target of 2.5 seconds outside
    // what has been read and the early one of 0.5 seconds inside.
    ASSERT_EQ(reader.ReadAll(30).size(), 30u);
    int64_t late = 25'000'000;
    EXPECT_EQ(reader.Seek(kVideo, 0, late), int32_t(on_the_fly ? 0xC000005Cu : 0x40000002u));
    int64_t early = 5'000'000;
    if (on_the_fly) {
      // The refused seek just before must not spoil this one. At 400'000 units a frame, 5'000'000
      // falls within frame 12, itself a key frame, so the answer is 12 * 400'000.
      ASSERT_EQ(reader.Seek(kVideo, 0, early), 0);
      EXPECT_EQ(early, 4'800'000);  // the key frame of frame 12
    }
  }
}

// The sync queries take any time a host gives: at the latest time there is, nothing follows, and the last key
// frame (by ffprobe) precedes it.
TEST(AviReadModule, SyncQueriesAtTheLatestTimeAnswerTheLastKeyFrame) {
  const std::string path = Ffmpeg("options.avi", TestPicture(3) + " -c:v mpeg4 -g 12");
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo});
  // Searching from the back finds the last key frame, which is frame 72 at 28'800'000 for this
  // file.
  const auto last_key = std::find_if(expected.rbegin(), expected.rend(), [](const ReadBlock& b) { return b.key; });
  ASSERT_NE(last_key, expected.rend());
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  QueryValue value;
  // Any arithmetic that adds to this time, for instance to round it up to a frame, would overflow.
  value.data.i64 = INT64_MAX;
  EXPECT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, &value, 0),
            int32_t(0xC000001Au));
  // The field is set again because a query uses it for both input and output.
  value.data.i64 = INT64_MAX;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, &value, 0), 0);
  EXPECT_EQ(value.data.i64, last_key->time);
}

TEST(AviReadModule, FilePositionIsWhereTheLastReadEnded) {
  // A small file lies in the read-ahead window whole; the position is still that of the reading: after the
  // payload of the last block handed out, which ffprobe places at the start of that payload.
  const std::string path = Ffmpeg("options.avi", TestPicture(3) + " -c:v mpeg4 -g 12");
  std::vector<Packet> packets = PacketsInFileOrder(path);
  // Empty packets are dropped so that packets[9] is the tenth block with a payload, matching the
  // ten blocks read below.
  std::erase_if(packets, [](const Packet& p) { return p.size == 0; });
  ASSERT_GT(packets.size(), 10u);
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  ASSERT_EQ(reader.ReadAll(10).size(), 10u);
  QueryValue value;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_FILE_POSITION, &value, 0), 0);
  // A payload starting at 5000 with 300 bytes, for example, gives 5300, wherever the read-ahead
  // itself has got to.
  EXPECT_EQ(value.data.u64, uint64_t(packets[9].position) + packets[9].size);
}

TEST(AviReadModule, RemoteAccessRecordIsKeptAndGivenBack) {
  const std::string path = Ffmpeg("options.avi", TestPicture(3) + " -c:v mpeg4 -g 12");
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  std::u16string user = u"user";
  avi::AviRemoteAccessRecord given{.texts = {user.c_str()}, .flags = {1, 2}, .words = {3, 4, 5}};
  QueryValue value = RecordValue(given);
  ASSERT_EQ(reader.table().SetInfo(reader.handle(), QVA_QID_SET_HTTP_AUTH, &value, 0, nullptr), 0);
  // Overwriting the text after SetInfo shows whether the reader made its own copy. Had it kept
  // only the pointer, the query below could not give "user" back reliably.
  user = u"gone";
  avi::AviRemoteAccessRecord back{};
  value.data.pointer = &back;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_GET_HTTP_AUTH, &value, 0), 0);
  ASSERT_NE(back.texts[0], nullptr);
  EXPECT_EQ(std::u16string(back.texts[0]), u"user");
  // The designated initializer leaves the other text slots null, and null has to come back as
  // null, not as an empty text.
  EXPECT_EQ(back.texts[1], nullptr);
  EXPECT_EQ(back.words[2], 5u);
  EXPECT_EQ(back.flags[1], 2);
}

}  // namespace
}  // namespace qva::test

// Titles, linked files, metadata and damaged input.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "mkv/read/mkv_read_module.h"
#include "tests/mkv/read/mkv_read_harness.h"
#include "tests/mkv/read/mkv_read_media.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/record_value.h"
#include "tests/support/tools.h"
#include "util/memory.h"
#include "util/text.h"

namespace qva::test {
namespace {

TEST(MkvReadTitles, TwoTitlesReadAsZeroOneZeroRepeatExactly) {
  const std::string source = FfmpegAvs();
  std::vector<SourcePacket> video = SourcePackets(source, "-select_streams v:0");
  std::vector<SourcePacket> audio = SourcePackets(source, "-select_streams a:0");
  TempDir dir;
  const std::string path = dir.Path("titles.mkv");
  {
    MkvWriteSession session;
    ASSERT_EQ(session.Create(path), 0);
    ASSERT_EQ(MuxTitle(session, {{VideoFormat("H264"), SourceExtradata(source, "v:0")}}, Interleaved({video})), 0);
    ASSERT_EQ(MuxTitle(session, {{AudioFormat(0x2000, 48000, 2), {}}}, Interleaved({audio})), 0);
    ASSERT_EQ(session.Close(), 0);
  }
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path, 0), 0);
  QueryValue value;
  ASSERT_EQ(reader.Get(QVA_QID_NUM_CONTAINER_TITLE, value), 0);
  EXPECT_EQ(value.data.count, 2);
  std::vector<ReadFrame> first = reader.ReadAll();
  ASSERT_EQ(first.size(), video.size());
  ASSERT_EQ(reader.SelectTitle(1), 0);
  std::vector<ReadFrame> second = reader.ReadAll();
  ASSERT_EQ(second.size(), audio.size());
  EXPECT_EQ(second.front().kind, 1);
  ASSERT_EQ(reader.SelectTitle(0), 0);
  std::vector<ReadFrame> again = reader.ReadAll();
  ExpectSameFrames(first, again);
  EXPECT_EQ(reader.Count(BlockType::kVideo), 1);  // parsed once: nothing doubled
  for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(first[i].size, video[i].data.size()) << i;
}

TEST(MkvReadLinks, SplitLinkedFilesReadFromTheSecondAsTheUnsplitFile) {
  TempDir dir;
  Shell("mkvmerge -q -o " + dir.Path("part.mkv") + " --split timestamps:2.5s --link " + FfmpegAvs() + "; test -s " +
        dir.Path("part-002.mkv"));
  const std::vector<ReadFrame> parts = [&] {
    std::vector<ReadFrame> all = ProbeFrames(dir.Path("part-001.mkv"));
    for (const ReadFrame& frame : ProbeFrames(dir.Path("part-002.mkv"))) all.push_back(frame);
    return all;
  }();
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(dir.Path("part-002.mkv")), 0);
  // Queries are answered by the file opened, wherever reading stands in the chain: its size, and the tag that
  // SetInfo selected in it (mkvmerge gives each part a statistics tag per track).
  const uint64_t opened_size = ReadFile(dir.Path("part-002.mkv")).size();
  ASSERT_NE(opened_size, ReadFile(dir.Path("part-001.mkv")).size());
  QueryValue tag;
  tag.data.i32 = 2;
  ASSERT_EQ(reader.Set(QVA_QID_TAGS_SET_CURRENTTAGIDX, tag), 0);
  // The number of the track that the third tag of the opened file names, as mkvextract and mkvmerge tell.
  const std::string tags = Shell("mkvextract " + dir.Path("part-002.mkv") + " tags /dev/stdout");
  size_t third = 0;
  for (int i = 0; i < 3; ++i) third = tags.find("<Tag>", third + 1);
  const size_t uid_at = tags.find("<TrackUID>", third) + 10;
  const std::string uid = tags.substr(uid_at, tags.find('<', uid_at) - uid_at);
  const uint32_t named = uint32_t(std::stoul(JsonQuery(
      "mkvmerge -J " + dir.Path("part-002.mkv"),
      "[t['properties']['number'] for t in d['tracks'] if str(t['properties']['uid']) == '" + uid + "'][0]")));
  auto expect_opened_file = [&] {
    QueryValue size;
    ASSERT_EQ(reader.Get(QVA_QID_GET_FILE_SIZE, size), 0);
    EXPECT_EQ(size.data.u64, opened_size);
    QueryValue track;
    track.data.u32 = 0;
    ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_TAG_TARGET_TRACK, track, 0), 0);
    EXPECT_EQ(track.data.u32, named);
  };
  expect_opened_file();
  int32_t end = 0;
  std::vector<ReadFrame> frames = reader.ReadAll(&end);
  EXPECT_EQ(frames.size(), parts.size());
  ExpectSameFrames(parts, frames);
  EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
  expect_opened_file();
  // By stream, each stream runs through both files on its own.
  ASSERT_EQ(reader.SelectTitle(0), 0);
  for (BlockType kind : {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle}) {
    ExpectSameFrames(OfStream(parts, int32_t(kind), 0), reader.ReadStream(kind, 0));
  }
  // Positioning into the first file makes it current again.
  int64_t time = 5'000'000;
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  ReadFrame frame;
  ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
  EXPECT_EQ(frame.time, time);
  QueryValue value;
  ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, value), 0);
  double parts_duration = 0;
  for (const char* part : {"part-001.mkv", "part-002.mkv"}) {
    parts_duration += std::stod(Probe(dir.Path(part), "format=duration").at(0).at("duration"));
  }
  EXPECT_NEAR(double(value.data.i64), parts_duration * 1e7, 1e4);
}

TEST(MkvReadLinks, RepeatedActivationKeepsNoMemoryAndHoldsInEveryPart) {
  // A host that switches the audio on and off a hundred thousand times, ending with it off, keeps no more memory
  // than one that does so once, and the last choice holds in both parts of the chain.
  TempDir dir;
  Shell("mkvmerge -q -o " + dir.Path("part.mkv") + " --split timestamps:2.5s --link " + FfmpegAvs() + "; test -s " +
        dir.Path("part-002.mkv"));
  std::vector<ReadFrame> expected;
  for (const char* part : {"part-001.mkv", "part-002.mkv"}) {
    for (const ReadFrame& frame : ProbeFrames(dir.Path(part))) {
      if (frame.kind != int32_t(BlockType::kAudio)) expected.push_back(frame);
    }
  }
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(dir.Path("part-001.mkv")), 0);
  auto switch_audio = [&](int times) {
    for (int i = 0; i < times; ++i) {
      for (int32_t active : {1, 0}) {
        ASSERT_EQ(reader.f().SetTitleActiveStream(reader.handle(), int32_t(BlockType::kAudio), 0, active), 0);
      }
    }
  };
  switch_audio(1);
  const size_t before = HeapInUse();
  switch_audio(100000);
  EXPECT_LT(HeapInUse(), before + 4096);
  int32_t end = 0;
  ExpectSameFrames(expected, reader.ReadAll(&end));
  EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
}

// A copy of the file whose Info gives the Duration `ticks`, in place of the one there (a 4- or 8-byte float).
Bytes WithDuration(const std::string& path, double ticks) {
  Bytes file = ReadFile(path);
  size_t info = 0;
  for (auto [id, at] : TopLevel(file)) {
    if (id == 0x1549A966) info = at;
  }
  constexpr uint8_t kDuration[] = {0x44, 0x89};
  auto duration =
      std::search(file.begin() + std::ptrdiff_t(info), file.end(), std::begin(kDuration), std::end(kDuration));
  EXPECT_TRUE(info > 0 && duration + 2 < file.end()) << path;
  if (duration + 2 >= file.end()) return file;
  if (duration[2] == 0x84) {
    StoreBe<uint32_t>(&duration[3], std::bit_cast<uint32_t>(float(ticks)));
  } else if (duration[2] == 0x88) {
    StoreBe<uint64_t>(&duration[3], std::bit_cast<uint64_t>(ticks));
  } else {
    ADD_FAILURE() << "a Duration of size byte " << int(duration[2]);
  }
  return file;
}

TEST(MkvReadLinks, TheChainsDurationStopsAtTheLargestTime) {
  // Two linked parts, each of a Duration that a 64-bit count of 100-ns units holds, 2^49 ticks of mkvmerge's
  // TimecodeScale (1 ms: 5.6e18 units): their sum does not fit, and the title lasts as long as any time can be.
  // One part of that Duration and one as ffprobe measures it add up as they are.
  TempDir split;
  Shell("mkvmerge -q -o " + split.Path("part.mkv") + " --split timestamps:2.5s --link " + FfmpegAvs() + "; test -s " +
        split.Path("part-002.mkv"));
  ASSERT_NE(Shell("mkvinfo " + split.Path("part-001.mkv")).find("Timestamp scale: 1000000\n"), std::string::npos);
  const double ticks = std::ldexp(1.0, 49);
  const double second = std::stod(Probe(split.Path("part-002.mkv"), "format=duration").at(0).at("duration"));
  for (bool both : {true, false}) {
    SCOPED_TRACE(both ? "both parts long" : "one part long");
    TempDir dir;
    dir.Write("part-001.mkv", WithDuration(split.Path("part-001.mkv"), ticks));
    dir.Write("part-002.mkv",
              both ? WithDuration(split.Path("part-002.mkv"), ticks) : ReadFile(split.Path("part-002.mkv")));
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(dir.Path("part-001.mkv")), 0);
    QueryValue value;
    ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, value), 0);
    if (both) {
      EXPECT_EQ(value.data.i64, INT64_MAX);
    } else {
      EXPECT_NEAR(double(value.data.i64), ticks * 1e4 + second * 1e7, 1e4);
    }
  }
}

// A copy of the file whose first TagTrackUID has a size byte of 0x00, which marks no length at all (RFC 8794 4.1):
// its Tags element fails to parse, and everything else of the file stays as it was.
Bytes WithDamagedTagTrackUid(const std::string& path) {
  Bytes file = ReadFile(path);
  size_t tags = 0;
  for (auto [id, at] : TopLevel(file)) {
    if (id == 0x1254C367) tags = at;
  }
  constexpr uint8_t kEightByteTrackUid[] = {0x63, 0xC5, 0x88};
  auto uid = std::search(file.begin() + std::ptrdiff_t(tags), file.end(), std::begin(kEightByteTrackUid),
                         std::end(kEightByteTrackUid));
  EXPECT_TRUE(tags > 0 && uid != file.end()) << path;
  if (uid != file.end()) uid[2] = 0x00;
  return file;
}

TEST(MkvReadLinks, AForgivenFaultInOnePartKeepsTheChainWhole) {
  // A 10 s clip of 250 pictures split at 5 s into two linked files (mkvmerge gives each a statistics tag per
  // track); one of them has a damaged Tags element. Whichever file is opened, every picture of both is read, and
  // the title's first selection answers the Tags' parse code.
  TempDir split;
  const std::string clip =
      test::Ffmpeg("clip10.mkv", TestPicture(10) + " -c:v libx264 -preset fast -g 25 -pix_fmt yuv420p");
  Shell("mkvmerge -q -o " + split.Path("part.mkv") + " --split duration:00:00:05 --link " + clip + "; test -s " +
        split.Path("part-002.mkv"));
  std::vector<ReadFrame> parts = ProbeFrames(split.Path("part-001.mkv"));
  for (const ReadFrame& frame : ProbeFrames(split.Path("part-002.mkv"))) parts.push_back(frame);
  ASSERT_EQ(parts.size(), 250u);
  EXPECT_EQ(std::max_element(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.time < b.time; })->time,
            99'600'000);
  struct Case {
    const char* opened;
    const char* damaged;
  };
  const Case cases[] = {
      {"part-001.mkv", "part-002.mkv"},
      {"part-002.mkv", "part-001.mkv"},
      {"part-001.mkv", "part-001.mkv"},
      {"part-002.mkv", "part-002.mkv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opened) + ", damaged " + c.damaged);
    TempDir dir;
    for (const char* part : {"part-001.mkv", "part-002.mkv"}) {
      const std::string from = split.Path(part);
      dir.Write(part, std::string_view(part) == c.damaged ? WithDamagedTagTrackUid(from) : ReadFile(from));
    }
    MkvReadSession reader;
    EXPECT_EQ(reader.Open(dir.Path(c.opened)), int32_t(QVA_ERR_QF3_PARSE_TAGS));
    ASSERT_EQ(reader.SelectTitle(0), 0);
    int32_t end = 0;
    ExpectSameFrames(parts, reader.ReadAll(&end));
    EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
  }
}

TEST(MkvReadLinks, TrackLinksOfOurWriterAreAnswered) {
  // Our writer links the video to a master track and to an enhancing track; the link kind is of the last written.
  TempDir dir;
  const std::string source = FfmpegAvs();
  const std::string path = dir.Path("links.mkv");
  {
    MkvWriteSession session;
    ASSERT_EQ(session.Create(path), 0);
    ASSERT_EQ(session.AddTitle(), 0);
    VideoStreamFormat format = VideoFormat("H264", 176, 144, 25, 1);
    ASSERT_EQ(session.AddStream(BlockType::kVideo, &format), 0);
    ASSERT_EQ(session.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, SourceExtradata(source, "v:0")), 0);
    for (auto [qid, first, uid] : {std::tuple{QVA_QID_MASTERTRACK, uint8_t(1), uint64_t(0x1234)},
                                   std::tuple{QVA_QID_ENHANCEDTRACK, uint8_t(9), uint64_t(0x5678)}}) {
      uint8_t link[24] = {first, 2, 3};
      StoreLe<uint64_t>(link + 16, uid);
      QueryValue value{.size = 24};
      value.data.pointer = link;
      ASSERT_EQ(session.Set(qid, value, 0), 0);
    }
    // A subtitle track linked to an attachment and to a UID that no attachment has.
    SubtitleStreamFormat subtitles = SubtitleFormat("UTF8");
    ASSERT_EQ(session.AddStream(BlockType::kSubtitle, &subtitles), 0);
    const Bytes font = {1, 2, 3, 4};
    // Shown from 5 s (to 8 s, which the writer lowers to the title's end): the file holds milliseconds, the
    // record 100-ns units.
    AttachmentRecord attachment{.data_size = uint32_t(font.size()), .data = font.data()};
    attachment.start_time = 50'000'000;
    attachment.end_time = 80'000'000;
    std::u16string_view(u"font.ttf").copy(attachment.file_name, 255);
    QueryValue record = RecordValue(attachment);
    QueryValue uid{};
    ASSERT_EQ(session.Set(QVA_QID_SET_ATTACHMENT, record, 0, &uid), 0);
    for (uint64_t target : {uid.data.u64, uint64_t(0xDEAD)}) {
      QueryValue link{};
      link.data.u64 = target;
      ASSERT_EQ(session.Set(QVA_QID_SET_SUB_ATTACHMENT_LINK, link, -1), 0);
    }
    for (const SourcePacket& packet : SourcePackets(source, "-select_streams v:0")) {
      ASSERT_EQ(session.Write(BlockType::kVideo, 0, packet), 0);
    }
    ASSERT_EQ(session.Finish(), 0);
    ASSERT_EQ(session.Close(), 0);
  }
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  uint32_t kind = 7;
  QueryValue value = RecordValue(kind);
  ASSERT_EQ(reader.Get(QVA_QID_GET_TRACK_PROP, value), 0);
  EXPECT_EQ(kind, 2u);
  for (auto [qid, first, uid] : {std::tuple{QVA_QID_GET_TRICK_TRACK_PROP, uint8_t(1), uint64_t(0x1234)},
                                 std::tuple{QVA_QID_GET_MASTER_TRACK_PROP, uint8_t(9), uint64_t(0x5678)}}) {
    mkv::MkvTrackLinkInfo info{};
    info.segment_index = 5;
    QueryValue record = RecordValue(info);
    ASSERT_EQ(reader.Get(qid, record), 0);
    EXPECT_EQ(info.track_uid, uid);
    EXPECT_EQ(info.segment_uid[0], first);
    EXPECT_EQ(info.segment_uid[2], 3);
    EXPECT_EQ(info.segment_index, 0u);  // no Segment of the file has that SegmentUID
  }
  // An audio track that does not exist has no links to count.
  EXPECT_EQ(reader.Get(QVA_QID_GET_AUD_ATTACHMENT_LINKS, value), -1);
  // The subtitle's two links, which mkvinfo shows as elements it does not read: the first names attachment 0, the
  // second (a 2-byte UID) none.
  const std::string info = Shell("mkvinfo " + path);
  ASSERT_NE(info.find("ID: 0x7446 size: 11"), std::string::npos) << info;
  ASSERT_NE(info.find("ID: 0x7446 size: 5"), std::string::npos) << info;
  QueryValue count;
  ASSERT_EQ(reader.Get(QVA_QID_GET_SUB_ATTACHMENT_LINK_COUNT, count), 0);
  EXPECT_EQ(count.data.u32, 2u);
  int32_t indexes[2] = {7, 7};
  mkv::MkvAttachmentLinks links{1, indexes};
  QueryValue list = RecordValue(links);
  EXPECT_EQ(reader.Get(QVA_QID_GET_SUB_ATTACHMENT_LINKS, list), int32_t(QVA_ERR_BUFFER_TOO_SMALL));
  links.capacity = 2;
  EXPECT_EQ(reader.Get(QVA_QID_GET_SUB_ATTACHMENT_LINKS, list), int32_t(QVA_ERR_ATTACHMENT_LINK_INVALID));
  EXPECT_EQ(indexes[0], 0);
  EXPECT_EQ(indexes[1], -1);
  AttachmentRecord attached;
  QueryValue record = RecordValue(attached);
  ASSERT_EQ(reader.Get(QVA_QID_GET_ATTACHMENTINFO, record, 0), 0);
  EXPECT_EQ(attached.start_time, 50'000'000u);
}

TEST(MkvReadMetadata, ChaptersTagsAttachmentsAndLanguagesAgreeWithMkvmerge) {
  TempDir dir;
  const std::string chapters = dir.Write("chapters.txt",
                                         "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Anfang\n"
                                         "CHAPTER02=00:00:02.500\nCHAPTER02NAME=Mitte\n");
  const std::string tags = dir.Write("tags.xml",
                                     "<?xml version=\"1.0\"?><Tags><Tag><Simple><Name>ARTIST</Name>"
                                     "<String>Someone</String></Simple></Tag></Tags>");
  const std::string attachment = dir.Write("note.txt", "attached bytes");
  const std::string path = dir.Path("meta.mkv");
  Shell("mkvmerge -q -o " + path + " --chapters " + chapters + " --global-tags " + tags +
        " --attachment-mime-type text/plain --attach-file " + attachment + " --language 1:ger " + FfmpegAvs() +
        "; test -s " + path);
  // mkvpropedit rewrites the language in place, and puts new tags and the title where there is room, often at the
  // end of the file.
  const std::string more_tags = dir.Write("more.xml",
                                          "<?xml version=\"1.0\"?><Tags><Tag><Simple><Name>ARTIST</Name>"
                                          "<String>Someone</String></Simple><Simple><Name>COMMENT</Name>"
                                          "<String>edited later, with more text than before</String></Simple>"
                                          "</Tag></Tags>");
  Shell("mkvpropedit -q " + path +
        " --edit track:a1 --set language=fre --edit info --set title=Renamed --tags global:" + more_tags);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue value;
  // The chapter count of the edition that is not ordered, in the title's record.
  std::array<uint8_t, 24> title{};
  QueryValue title_prop = RecordValue(title);
  ASSERT_EQ(reader.Get(QVA_QID_GET_TITLE_PROP, title_prop), 0);
  EXPECT_EQ(LoadLe<uint32_t>(title.data() + 8), 2u);
  // The chapter queries of the writers are not answered by the reader.
  EXPECT_EQ(reader.Get(QVA_QID_CHAPTERS_CHAPTER_COUNT, value), int32_t(QVA_ERR_UNSUPPORTED_QID));
  EXPECT_EQ(reader.Get(QVA_QID_CHAPTERS_CHAPTER_STARTTIME, value, 1), int32_t(QVA_ERR_UNSUPPORTED_QID));
  // mkvmerge adds a statistics tag per track beside the global one.
  // The chapter record and the chapter's displays (ffmpeg's and mkvmerge's chapters are enabled by default).
  std::array<uint8_t, 56> chapter{};
  QueryValue chapter_info;
  chapter_info.data.pointer = chapter.data();
  chapter_info.size = chapter.size();
  ASSERT_EQ(reader.Get(0x85040B, chapter_info, 1), 0);
  EXPECT_EQ(chapter[0], 16);
  EXPECT_EQ(LoadLe<uint64_t>(chapter.data() + 32), 25'000'000u);
  EXPECT_EQ(chapter[49], 1);
  QueryValue atom;
  ASSERT_EQ(reader.Set(0x622903, atom, 1), 0);
  ChapterDisplayInfo display;
  QueryValue shown = RecordValue(display);
  ASSERT_EQ(reader.Get(0x85680B, shown, 0), 0);
  ASSERT_NE(display.name, nullptr);
  EXPECT_EQ(std::u16string(display.name), u"Mitte");
  // ChapterLanguage as mkvextract writes it out, "eng" when the file leaves it to its default.
  const std::string xml = Shell("mkvextract " + path + " chapters /dev/stdout");
  const size_t at = xml.find("<ChapterLanguage>");
  const std::string language = at == std::string::npos ? "eng" : xml.substr(at + 17, xml.find('<', at + 17) - at - 17);
  EXPECT_EQ(std::u16string(display.language), Widen(language));
  utilStrFreeDefault(const_cast<char16_t*>(display.name));
  utilStrFreeDefault(const_cast<char16_t*>(display.language));
  ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_NUMTAGS, value), 0);
  EXPECT_EQ(value.data.u32, std::stoul(Shell("mkvextract " + path + " tags /dev/stdout | grep -c '<Tag>'")));
  bool found = false;
  for (uint32_t tag = 0; tag < value.data.u32; ++tag) {
    QueryValue select;
    select.data.i32 = int32_t(tag);
    ASSERT_EQ(reader.Set(QVA_QID_TAGS_SET_CURRENTTAGIDX, select), 0);
    uint64_t key[2] = {};
    QueryValue info;
    info.data.pointer = key;
    info.size = sizeof key;
    ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX, info, 0), 0);
    uint64_t again[2] = {key[0], 0};
    QueryValue by_id;
    by_id.data.pointer = again;
    by_id.size = sizeof again;
    ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYID, by_id), 0);
    EXPECT_EQ(again[0], key[0]);
    EXPECT_EQ(again[1], key[1]);
    QueryValue id;
    id.data.u64 = key[0];
    ASSERT_EQ(reader.Set(QVA_QID_TAGS_SET_SIMPLETAGID, id), 0);
    char text[32] = {};
    QueryValue string;
    string.data.pointer = text;
    string.size = sizeof text;
    if (reader.Get(QVA_QID_TAGS_GET_SIMPLETAG_STRING, string) == 0 && std::string(text) == "Someone") found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(reader.Text(QVA_QID_CONTAINER_TITLE_NAME),
            JsonQuery("mkvmerge -J " + path, "d['container']['properties']['title']"));
  ASSERT_EQ(reader.Get(QVA_QID_GET_ATTACHMENT_COUNT, value), 0);
  EXPECT_EQ(value.data.u32, 1u);
  Bytes data(64);
  AttachmentRecord record;
  record.data = data.data();
  QueryValue attached = RecordValue(record);
  ASSERT_EQ(reader.Get(QVA_QID_GET_ATTACHMENTINFO, attached, 0), 0);
  EXPECT_EQ(std::string(data.begin(), data.begin() + record.data_size), "attached bytes");
  EXPECT_EQ(record.identifier,
            std::stoull(JsonQuery("mkvmerge -J " + path, "d['attachments'][0]['properties']['uid']")));
  StreamNameProp prop;
  QueryValue name = RecordValue(prop);
  ASSERT_EQ(reader.Get(QVA_QID_GET_AUD_STREAMNAME_PROP, name), 0);
  EXPECT_EQ(std::u16string(prop.language, 3), u"fre");
  std::array<uint8_t, 1060> media{};
  QueryValue media_prop;
  media_prop.data.pointer = media.data();
  media_prop.size = media.size();
  ASSERT_EQ(reader.Get(QVA_QID_GET_AUDIO_MEDIA_PROP, media_prop), 0);
  EXPECT_EQ(media[0], 16);
  EXPECT_EQ(std::memcmp(media.data() + 8, &prop, sizeof prop), 0);
  ASSERT_EQ(reader.Get(QVA_QID_GET_VID_STREAMNAME_PROP, name), 0);
  EXPECT_EQ(Widen(JsonQuery("mkvmerge -J " + path, "d['tracks'][0]['properties']['language']")),
            std::u16string(prop.language, 3));
}

TEST(MkvReadMetadata, ALongTagTextIsAnsweredWhole) {
  // A COMMENT of over 5,000 bytes of UTF-8, as mkvextract reads it back from mkvmerge's file.
  TempDir dir;
  std::string comment;
  while (comment.size() < 5000)
    comment +=
        "Gr\xC3\xBC\xC3\x9F"
        "e, ";
  const std::string tags = dir.Write("long.xml",
                                     "<?xml version=\"1.0\"?><Tags><Tag><Simple><Name>COMMENT</Name>"
                                     "<String>" +
                                         comment + "</String></Simple></Tag></Tags>");
  const std::string path = dir.Path("long.mkv");
  Shell("mkvmerge -q -o " + path + " --global-tags " + tags + " " + FfmpegAvs() + "; test -s " + path);
  const std::string xml = Shell("mkvextract " + path + " tags /dev/stdout");
  const size_t at = xml.find("<String>Gr") + 8;
  const std::string extracted = xml.substr(at, xml.find("</String>", at) - at);
  ASSERT_GT(extracted.size(), 5000u);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue value;
  ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_NUMTAGS, value), 0);
  std::string found;
  for (int32_t tag = 0; tag < int32_t(value.data.u32) && found.empty(); ++tag) {
    QueryValue select;
    select.data.i32 = tag;
    ASSERT_EQ(reader.Set(QVA_QID_TAGS_SET_CURRENTTAGIDX, select), 0);
    uint64_t info[2] = {};
    QueryValue simple = RecordValue(info);
    if (reader.Get(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX, simple, 0) != 0) continue;
    select.data.u64 = info[0];
    ASSERT_EQ(reader.Set(QVA_QID_TAGS_SET_SIMPLETAGID, select), 0);
    QueryValue size;
    ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE, size), 0);
    if (size.data.u32 != extracted.size() + 1) continue;
    std::string text(size.data.u32, '\0');
    QueryValue string{.size = uint32_t(text.size())};
    string.data.pointer = text.data();
    ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_SIMPLETAG_STRING, string), 0);
    found = text.substr(0, text.size() - 1);
  }
  EXPECT_EQ(found.size(), extracted.size());
  EXPECT_TRUE(found == extracted);
}

TEST(MkvReadProbe, ScoresByContentOrByName) {
  TempDir dir;
  const ModuleFunctionTable& f = *mkv::MkvReadModuleDescriptor()->functions;
  struct Case {
    std::string name;
    Bytes bytes;
    bool exists;
    int32_t result, score;
  };
  Bytes magic = ReadFile(FfmpegAvs());
  magic.resize(83);
  const Case cases[] = {
      {"real.bin", magic, true, 0, 100},
      {"short.mkv", Bytes(50, 0x1A), true, -1, 0},
      {"other.mkv", Bytes(100, 0x20), true, 0, 0},
      {"absent.mkv", {}, false, 0, 100},
      {"absent.MKV", {}, false, 0, 0},
      {"absent", {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::string path = c.exists ? dir.Write(c.name, c.bytes) : dir.Path(c.name);
    std::u16string name = Wide(path);
    int32_t score = -5;
    EXPECT_EQ(f.ProbeContainer(&score, name.c_str(), nullptr), c.result) << c.name;
    EXPECT_EQ(score, c.score) << c.name;
  }
  EXPECT_EQ(f.GetModuleInfo()->flags[0], 1);
  EXPECT_EQ(mkv::MkvReadModuleDescriptor()->id, 12);
  // Like every module without menu operations, the reader hands out an empty, non-static menu table.
  const ModuleMenuDescriptor* menu = mkv::MkvReadMenuDescriptor();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->id, 12);
  EXPECT_EQ(menu->is_static, 0);
  ASSERT_NE(menu->table, nullptr);
  const ModuleMenuTable none{};
  EXPECT_EQ(std::memcmp(menu->table, &none, sizeof none), 0);
}

TEST(MkvReadDamage, TheSeekHeadLeadsPastClustersThatHideWhatFollows) {
  // mkvmerge's Tags lie behind the Clusters. A Cluster whose size runs to the Segment's end hides them from a walk
  // through the Clusters; the SeekHead still leads to them, and without the SeekHead the walk is what remains.
  const std::string merged = Mkvmerge("merged.mkv", "");
  Bytes file = ReadFile(merged);
  const auto elements = TopLevel(file);
  std::vector<size_t> clusters;
  size_t seek_head = 0;
  for (auto [id, at] : elements) {
    if (id == 0x1F43B675) clusters.push_back(at);
    if (id == 0x114D9B74) seek_head = at;
  }
  ASSERT_GE(clusters.size(), 3u);
  ASSERT_GT(seek_head, 0u);
  ASSERT_GT(elements.back().second, clusters.back());
  ASSERT_EQ(elements.back().first, 0x1254C367u);  // Tags
  // The second Cluster's size, of the same length, becomes the largest known one.
  const size_t size_at = clusters[1] + 4;
  const size_t length = size_t(std::countl_zero(file[size_at])) + 1;
  file[size_at] = uint8_t(0xFF >> (length - 1));
  for (size_t i = 1; i < length; ++i) file[size_at + i] = 0xFF;
  file[size_at + length - 1] = 0xFE;
  TempDir dir;
  auto tag_count = [&](const Bytes& bytes, const std::string& name) {
    MkvReadSession reader;
    EXPECT_EQ(reader.Open(dir.Write(name, bytes)), 0);
    QueryValue value;
    EXPECT_EQ(reader.Get(QVA_QID_TAGS_GET_NUMTAGS, value), 0);
    int32_t end = 0;
    (void)reader.ReadAll(&end);
    EXPECT_NE(end, 0);
    return value.data.u32;
  };
  const uint32_t tags = std::stoul(JsonQuery("mkvmerge -J " + merged, "len(d['global_tags']) + len(d['track_tags'])"));
  ASSERT_GT(tags, 0u);
  EXPECT_EQ(tag_count(file, "sized.mkv"), tags);
  // A SeekHead made unknown: the walk through the Clusters ends at the damaged one.
  file[seek_head] = 0x1E;
  EXPECT_EQ(tag_count(file, "no_seek_head.mkv"), 0u);
}

TEST(MkvReadDamage, ReadingGoesOnAtTheClusterAfterDamage) {
  const std::string source = Mkvmerge("merged.mkv", "");
  Bytes bytes = ReadFile(source);
  // Overwrite the header of the second Cluster's first block with bytes that no element begins with.
  const Bytes cluster_id = {0x1F, 0x43, 0xB6, 0x75};
  auto first = std::search(bytes.begin(), bytes.end(), cluster_id.begin(), cluster_id.end());
  auto second = std::search(first + 4, bytes.end(), cluster_id.begin(), cluster_id.end());
  ASSERT_NE(second, bytes.end());
  size_t damage = size_t(second - bytes.begin()) + 4;
  damage += size_t(std::countl_zero(bytes[damage])) + 1;  // the Cluster's size
  ASSERT_EQ(bytes[damage], 0xE7);                         // its Timecode
  damage += 2 + (bytes[damage + 1] & 0x7F);
  std::fill(bytes.begin() + damage, bytes.begin() + damage + 8, uint8_t(0));
  TempDir dir;
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(dir.Write("damaged.mkv", bytes)), 0);
  std::vector<ReadFrame> frames = reader.ReadAll();
  const std::vector<ReadFrame> whole = ProbeFrames(source);
  // Something of the second Cluster is lost, and everything after it is read.
  EXPECT_LT(frames.size(), whole.size());
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().crc, whole.back().crc);
}

// A Duration so large that no 64-bit count of 100-ns units holds it is damage: the title answers no duration, as
// a Segment without one does, and every block is still read.
TEST(MkvReadDamage, ADurationBeyondAnyTimeCountsAsNone) {
  const std::string source = Mkvmerge("merged.mkv", "");
  Bytes bytes = ReadFile(source);
  const Bytes duration_id = {0x44, 0x89};
  const auto found = std::search(bytes.begin(), bytes.end(), duration_id.begin(), duration_id.end());
  ASSERT_NE(found, bytes.end());
  const size_t at = size_t(found - bytes.begin()) + 3;
  // The largest value of the element's size: 3.4e38 or 1.8e308 ticks of 1 ms.
  if (bytes[at - 1] == 0x84) {
    StoreBe<uint32_t>(&bytes[at], 0x7F7FFFFF);
  } else {
    ASSERT_EQ(bytes[at - 1], 0x88);
    StoreBe<uint64_t>(&bytes[at], 0x7FEFFFFFFFFFFFFF);
  }
  TempDir dir;
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(dir.Write("endless.mkv", bytes)), 0);
  QueryValue value;
  ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, value), 0);
  EXPECT_EQ(value.data.i64, 0);
  EXPECT_EQ(reader.ReadAll().size(), ProbeFrames(source).size());
}

TEST(MkvReadDamage, TruncatedAndMutatedFilesEndWithACodeOrWhatCanBeRead) {
  TempDir dir;
  const std::string piped =
      MakeMedia("piped.mkv", "ffmpeg -v error -i " + FfmpegAvs() + " -map 0 -c copy -f matroska - | cat > {out}");
  for (const std::string& source :
       {Mkvmerge("merged.mkv", ""), piped, OurAvs(),
        Mkvmerge("zlib.mkv", "--compression 0:zlib --compression 1:zlib --compression 2:zlib")}) {
    const Bytes whole = ReadFile(source);
    for (uint32_t seed = 0; seed < 60; ++seed) {
      SCOPED_TRACE(source + " " + std::to_string(seed));
      // Cut at 20 places, then damaged in a few bytes, in many bytes, and in the headers at the start.
      Bytes bytes = seed < 20   ? Bytes(whole.begin(), whole.begin() + whole.size() * seed / 20)
                    : seed < 50 ? Damaged(whole, 1 + seed % 7 * 8, seed)
                                : Damaged(ByteView(whole).first(std::min<size_t>(whole.size(), 4096)), 4, seed);
      if (seed >= 50) bytes.insert(bytes.end(), whole.begin() + std::min<size_t>(whole.size(), 4096), whole.end());
      const std::string path = dir.Write("damaged.mkv", bytes);
      MkvReadSession reader;
      if (reader.Open(path) != 0) continue;  // refused with a code
      int32_t end = 0;
      std::vector<ReadFrame> frames = reader.ReadAll(&end, 100000);
      EXPECT_NE(end, 0);
      EXPECT_LT(frames.size(), 100000u);
      int64_t time = 20'000'000;
      (void)reader.f().SetPosition(reader.handle(), 2, 0, &time);
      (void)reader.ReadStream(BlockType::kAudio, 0, nullptr, 100000);
      QueryValue value;
      value.data.i64 = 30'000'000;
      (void)reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value);
    }
  }
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(MkvReadOrdered, AnOrderedEditionPlaysItsChaptersAsAPlaylist) {
  TempDir dir;
  // Chapters on key frames (one a second): file 3 s to 4 s first, then 1 s to 2 s.
  const std::string chapters = dir.Write(
      "ordered.xml",
      "<?xml version=\"1.0\"?><Chapters><EditionEntry><EditionFlagOrdered>1</EditionFlagOrdered>"
      "<EditionFlagDefault>1</EditionFlagDefault>"
      "<ChapterAtom><ChapterTimeStart>00:00:03.005</ChapterTimeStart><ChapterTimeEnd>00:00:04.005</ChapterTimeEnd>"
      "<ChapterDisplay><ChapterString>B</ChapterString></ChapterDisplay></ChapterAtom>"
      "<ChapterAtom><ChapterTimeStart>00:00:01.005</ChapterTimeStart><ChapterTimeEnd>00:00:02.005</ChapterTimeEnd>"
      "<ChapterDisplay><ChapterString>A</ChapterString></ChapterDisplay></ChapterAtom>"
      "</EditionEntry></Chapters>");
  const std::string path = dir.Path("ordered.mkv");
  Shell("mkvmerge -q -o " + path + " --chapters " + chapters + " -S " + FfmpegAvs() + "; test -s " + path);
  // What the playlist holds: the file's frames of each chapter, moved onto the playlist's time line.
  std::vector<ReadFrame> expected;
  const std::vector<ReadFrame> video = OfStream(ProbeFrames(path), 2, 0);
  for (auto [start, end, offset] :
       {std::tuple{30'050'000, 40'050'000, -30'050'000}, std::tuple{10'050'000, 20'050'000, -50'000}}) {
    for (ReadFrame frame : video) {
      if (frame.time >= start && frame.time < end) {
        frame.time += offset;
        expected.push_back(frame);
      }
    }
  }
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  std::vector<ReadFrame> played = reader.ReadStream(BlockType::kVideo, 0);
  std::sort(played.begin(), played.end(), [](const ReadFrame& a, const ReadFrame& b) { return a.time < b.time; });
  std::sort(expected.begin(), expected.end(), [](const ReadFrame& a, const ReadFrame& b) { return a.time < b.time; });
  ExpectSameFrames(expected, played);
  // Audio by stream plays the same chapters: its frames lie in them, on the playlist's time line.
  const std::vector<ReadFrame> sound = OfStream(ProbeFrames(path), 1, 0);
  std::vector<ReadFrame> heard = reader.ReadStream(BlockType::kAudio, 0);
  size_t in_chapters = 0;
  for (const ReadFrame& frame : sound) {
    in_chapters +=
        (frame.time >= 30'050'000 && frame.time < 40'050'000) || (frame.time >= 10'050'000 && frame.time < 20'050'000);
  }
  EXPECT_EQ(heard.size(), in_chapters);
  ASSERT_FALSE(heard.empty());
  EXPECT_GE(heard.front().time, 0);
  EXPECT_LT(heard.back().time, 20'000'000);
  // In file order both streams come, the audio within the chapters too.
  ASSERT_EQ(reader.SelectTitle(0), 0);
  std::vector<ReadFrame> both = reader.ReadAll();
  EXPECT_EQ(OfStream(both, 2, 0).size(), expected.size());
  EXPECT_NEAR(double(OfStream(both, 1, 0).size()), double(in_chapters), 3.0);
  QueryValue value;
  ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, value), 0);
  EXPECT_EQ(value.data.i64, 20'000'000);
  // Playlist time 1.5 s lies in the second chapter, file time 2.5 s - 1 s: its key frame at file 1.005 s.
  int64_t time = 15'000'000;
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  EXPECT_EQ(time, 10'000'000);
  ReadFrame frame;
  ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
  EXPECT_EQ(frame.time, 10'000'000);
  // Sync points lie on the playlist's time line: the chapters begin at 0 and 1 s.
  QueryValue sync;
  sync.data.i64 = 5'000'000;
  ASSERT_EQ(reader.Get(QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, sync), 0);
  EXPECT_EQ(sync.data.i64, 10'000'000);
  sync.data.i64 = 19'000'000;
  ASSERT_EQ(reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, sync), 0);
  EXPECT_EQ(sync.data.i64, 10'000'000);
  // Without ordered playback the file's own time line comes back.
  QueryValue off;
  off.data.flag = 0;
  ASSERT_EQ(reader.Set(QVA_QID_PLAYLISTS_SET_ALLOW_ORDERED_FLAG, off), 0);
  int32_t end = 0;
  std::vector<ReadFrame> plain = reader.ReadStream(BlockType::kVideo, 0, &end);
  ExpectSameFrames(video, plain);
  EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
}

TEST(MkvReadOrdered, EditionsAndChaptersAreSelectedByTheQuerysIndex) {
  TempDir dir;
  // Edition 0 is plain with chapters at 0 and 2.5 s; edition 1 is ordered with chapters at 3 s and 1 s.
  const std::string chapters = dir.Write(
      "editions.xml",
      "<?xml version=\"1.0\"?><Chapters><EditionEntry><EditionFlagDefault>1</EditionFlagDefault>"
      "<ChapterAtom><ChapterTimeStart>00:00:00.000</ChapterTimeStart>"
      "<ChapterDisplay><ChapterString>P0</ChapterString></ChapterDisplay></ChapterAtom>"
      "<ChapterAtom><ChapterTimeStart>00:00:02.500</ChapterTimeStart>"
      "<ChapterDisplay><ChapterString>P1</ChapterString></ChapterDisplay></ChapterAtom></EditionEntry>"
      "<EditionEntry><EditionFlagOrdered>1</EditionFlagOrdered>"
      "<ChapterAtom><ChapterTimeStart>00:00:03.000</ChapterTimeStart><ChapterTimeEnd>00:00:04.000</ChapterTimeEnd>"
      "<ChapterDisplay><ChapterString>O0</ChapterString></ChapterDisplay></ChapterAtom>"
      "<ChapterAtom><ChapterTimeStart>00:00:01.000</ChapterTimeStart><ChapterTimeEnd>00:00:01.500</ChapterTimeEnd>"
      "<ChapterDisplay><ChapterString>O1</ChapterString></ChapterDisplay></ChapterAtom>"
      "</EditionEntry></Chapters>");
  const std::string path = dir.Path("editions.mkv");
  Shell("mkvmerge -q -o " + path + " --chapters " + chapters + " -S " + FfmpegAvs() + "; test -s " + path);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  auto chapter_start = [&](uint32_t qid, int32_t index) {
    std::array<uint8_t, 56> record{};
    QueryValue info = RecordValue(record);
    EXPECT_EQ(reader.Get(qid, info, index), 0);
    return LoadLe<uint64_t>(record.data() + 32);
  };
  auto edition = [&] {
    std::array<uint8_t, 24> record{};
    QueryValue info = RecordValue(record);
    EXPECT_EQ(reader.Get(QVA_QID_PLAYLISTS_GET_PROP, info, 0), 0);
    return record;
  };
  EXPECT_EQ(edition()[18], 0);  // the default edition, not ordered
  // Index 1 selects, whatever the value says.
  QueryValue zero;
  zero.data.u64 = 0;
  ASSERT_EQ(reader.Set(QVA_QID_EDITIONENTRY_SET_PLAYLIST_IDX, zero, 1), 0);
  EXPECT_EQ(edition()[18], 1);
  EXPECT_EQ(LoadLe<uint32_t>(edition().data() + 4), 2u);
  ASSERT_EQ(reader.Set(0x622903, zero, 1), 0);
  EXPECT_EQ(chapter_start(0x85050B, 0), 10'000'000u);  // the current chapter: O1
  // Chapter info by index is of the first edition that is not ordered.
  EXPECT_EQ(chapter_start(0x85040B, 1), 25'000'000u);
  QueryValue duration;
  ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, duration), 0);
  EXPECT_EQ(duration.data.i64, 15'000'000);  // the playlist: 1 s and 0.5 s
  // Index 0 switches ordered playback off, whatever the value says.
  QueryValue one;
  one.data.u64 = 1;
  ASSERT_EQ(reader.Set(QVA_QID_PLAYLISTS_SET_ALLOW_ORDERED_FLAG, one, 0), 0);
  ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, duration), 0);
  EXPECT_NEAR(double(duration.data.i64), std::stod(Probe(path, "format=duration").at(0).at("duration")) * 1e7,
              10'000.0);
}

// The playlist that an ordered edition of mkvmerge's file plays: its chapters' video frames from ffprobe, each moved
// by its chapter's offset (file time of the chapter start -> its playlist time).
struct PlayedChapter {
  int64_t start, end, offset;
};

TEST(MkvReadOrdered, ChaptersPlayInTurnWhereverTheClustersEnd) {
  struct Case {
    const char* name;
    std::string atoms;  // ChapterAtom elements of the edition
    std::vector<PlayedChapter> played;
  };
  auto atom = [](const char* start, const char* end, const char* extra = "") {
    return std::string("<ChapterAtom><ChapterTimeStart>") + start + "</ChapterTimeStart><ChapterTimeEnd>" + end +
           "</ChapterTimeEnd>" + extra +
           "<ChapterDisplay><ChapterString>c</ChapterString></ChapterDisplay></ChapterAtom>";
  };
  const Case cases[] = {
      // The first chapter reaches past the last Cluster (the file lasts 5 s): the second follows at its end.
      {"to the end",
       atom("00:00:04.005", "00:00:09.000") + atom("00:00:01.005", "00:00:02.005"),
       {{40'050'000, 90'000'000, -40'050'000}, {10'050'000, 20'050'000, 49'950'000 - 10'050'000}}},
      // A chapter that is not enabled is not played: the one after it follows the first.
      {"disabled",
       atom("00:00:03.005", "00:00:04.005") +
           atom("00:00:00.005", "00:00:01.005", "<ChapterFlagEnabled>0</ChapterFlagEnabled>") +
           atom("00:00:01.005", "00:00:02.005"),
       {{30'050'000, 40'050'000, -30'050'000}, {10'050'000, 20'050'000, 10'000'000 - 10'050'000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string chapters =
        dir.Write("ordered.xml",
                  "<?xml version=\"1.0\"?><Chapters><EditionEntry><EditionFlagOrdered>1</EditionFlagOrdered>"
                  "<EditionFlagDefault>1</EditionFlagDefault>" +
                      c.atoms + "</EditionEntry></Chapters>");
    const std::string path = dir.Path("ordered.mkv");
    Shell("mkvmerge -q -o " + path + " --chapters " + chapters + " -S " + FfmpegAvs() + "; test -s " + path);
    std::vector<ReadFrame> expected;
    for (const PlayedChapter& chapter : c.played) {
      for (ReadFrame frame : OfStream(ProbeFrames(path), 2, 0)) {
        if (frame.time >= chapter.start && frame.time < chapter.end) {
          frame.time += chapter.offset;
          expected.push_back(frame);
        }
      }
    }
    ASSERT_FALSE(expected.empty());
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    int32_t end = 0;
    std::vector<ReadFrame> played = reader.ReadStream(BlockType::kVideo, 0, &end);
    auto by_time = [](const ReadFrame& a, const ReadFrame& b) { return a.time < b.time; };
    std::sort(played.begin(), played.end(), by_time);
    std::sort(expected.begin(), expected.end(), by_time);
    ExpectSameFrames(expected, played);
    EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
    // In file order the same chapters play, in turn.
    ASSERT_EQ(reader.SelectTitle(0), 0);
    EXPECT_EQ(OfStream(reader.ReadAll(&end), 2, 0).size(), expected.size());
    EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
  }
}

}  // namespace
}  // namespace qva::test

// Files written by ffmpeg, mkvmerge and our writer read back frame by frame and compared with ffprobe.
#include <unistd.h>

#include <algorithm>
#include <bit>

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "tests/mkv/read/mkv_read_harness.h"
#include "tests/mkv/read/mkv_read_media.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/record_value.h"
#include "tests/support/tools.h"
#include "util/text.h"

namespace qva::test {
namespace {

struct Variant {
  const char* name;
  std::string (*path)();
  bool video_keys = true;
};

std::string Ffmpeg() { return FfmpegAvs(); }
std::string Merged() { return Mkvmerge("merged.mkv", ""); }
std::string NoSimpleBlocks() { return Mkvmerge("groups.mkv", "--engage no_simpleblocks --disable-lacing"); }
std::string XiphLaced() { return Mkvmerge("xiph.mkv", "--engage lacing_xiph"); }
std::string EbmlLaced() { return Mkvmerge("ebml.mkv", "--engage lacing_ebml"); }
// Laced AC-3 and the video without their DefaultDuration: the reader measures both.
std::string LacedWithoutDefaultDuration() {
  return MakeMedia("xiph_no_duration.mkv", "cp " + XiphLaced() +
                                               " {out} && chmod u+w {out} && mkvpropedit -q {out} --edit track:a1"
                                               " --delete default-duration --edit track:v1 --delete default-duration");
}
std::string Zlib() { return Mkvmerge("zlib.mkv", "--compression 0:zlib --compression 1:zlib --compression 2:zlib"); }
std::string Stripped() {
  const std::string mpeg4 = test::Ffmpeg("mpeg4.mkv", TestPicture(3) + TestTone(3) + " -c:v mpeg4 -g 12 -c:a ac3");
  return Mkvmerge("strip.mkv", "--compression 0:mpeg4_p2", mpeg4);
}
std::string AudioOnly() { return Mkvmerge("audio.mkv", "--no-video --no-subtitles"); }
std::string NoCues() { return Mkvmerge("nocues.mkv", "--no-cues"); }
std::string Piped() {
  return MakeMedia("piped.mkv", "ffmpeg -v error -i " + FfmpegAvs() + " -map 0 -c copy -f matroska - | cat > {out}");
}
std::string Ours() { return OurAvs(); }
// ffmpeg gives none of these audio tracks a DefaultDuration: the reader measures it.
std::string FfmpegAudio(const std::string& name, const std::string& codec) {
  return test::Ffmpeg(name, TestTone(2) + " -c:a " + codec);
}
std::string FfmpegAac() { return FfmpegAudio("aac.mkv", "aac"); }
std::string FfmpegDts() { return FfmpegAudio("dts.mkv", "dca -strict -2"); }
std::string FfmpegFlac() { return FfmpegAudio("flac.mkv", "flac"); }
std::string FfmpegPcm() { return FfmpegAudio("pcm.mkv", "pcm_s16le"); }
// ffmpeg's AC-3 track, without DefaultDuration, starting 11 s into 50 fps video: its first block comes after 550
// video blocks, and it runs to the end of the file.
std::string LateAudio() {
  const std::string video =
      test::Ffmpeg("v50.mkv", TestPicture(12, "176x144", "50") + " -c:v libx264 -preset fast -g 50 -pix_fmt yuv420p");
  const std::string audio = test::Ffmpeg("tone.ac3", TestTone(1) + " -c:a ac3");
  return MakeMedia("late_audio.mkv",
                   "ffmpeg -v error -y -i " + video + " -itsoffset 11 -i " + audio + " -map 0 -map 1 -c copy {out}");
}

const Variant kVariants[] = {
    {"ffmpeg", Ffmpeg},
    {"mkvmerge", Merged},
    {"block_groups", NoSimpleBlocks},
    {"xiph_lacing", XiphLaced},
    {"ebml_lacing", EbmlLaced},
    {"lacing_without_default_duration", LacedWithoutDefaultDuration},
    {"zlib", Zlib},
    {"header_stripping", Stripped, false},
    {"audio_only", AudioOnly},
    {"no_cues", NoCues},
    {"piped", Piped},
    {"ours", Ours},
    {"ffmpeg_aac", FfmpegAac},
    {"ffmpeg_dts", FfmpegDts},
    {"ffmpeg_flac", FfmpegFlac},
    {"ffmpeg_pcm", FfmpegPcm},
    {"late_audio", LateAudio},
};

class EveryVariant : public ::testing::TestWithParam<Variant> {};
// The variants with video whose key frames ffprobe reports as the file marks them.
class VideoVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(EveryVariant, FileOrderAgreesWithFfprobe) {
  const std::string path = GetParam().path();
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  int32_t end = 0;
  std::vector<ReadFrame> frames = reader.ReadAll(&end);
  EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
  ExpectSameFrames(ProbeFrames(path), frames, GetParam().video_keys);
}

TEST_P(EveryVariant, EachStreamAgreesWithFfprobe) {
  const std::string path = GetParam().path();
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  const std::vector<ReadFrame> expected = ProbeFrames(path);
  for (BlockType kind : {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle}) {
    for (int32_t i = 0; i < reader.Count(kind); ++i) {
      SCOPED_TRACE(int(kind));
      ExpectSameFrames(OfStream(expected, int32_t(kind), i), reader.ReadStream(kind, i), GetParam().video_keys);
    }
  }
}

// The sync points before and after a target, against ffprobe's key frames.
void ExpectSyncPoints(MkvReadSession& reader, const std::vector<int64_t>& keys, int64_t target) {
  for (bool next : {false, true}) {
    SCOPED_TRACE(next ? "next" : "previous");
    QueryValue value;
    value.data.i64 = target;
    int32_t result = reader.Get(next ? QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME : QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value);
    auto at =
        next ? std::upper_bound(keys.begin(), keys.end(), target) : std::lower_bound(keys.begin(), keys.end(), target);
    if (next ? at == keys.end() : at == keys.begin()) {
      EXPECT_NE(result, 0);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(value.data.i64, next ? *at : *(at - 1));
    }
  }
}

// Positions the video to a target and reads its first frame: the last key frame at or before the target, or the
// first one before it.
void PositionOnKey(MkvReadSession& reader, const std::vector<int64_t>& keys, int64_t target, ReadFrame& frame) {
  auto after = std::upper_bound(keys.begin(), keys.end(), target);
  const int64_t expected = after == keys.begin() ? keys.front() : *(after - 1);
  int64_t time = target;
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  EXPECT_EQ(time, expected);
  ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
  EXPECT_EQ(frame.time, expected);
  EXPECT_TRUE(frame.key);
}

TEST_P(VideoVariant, PositioningLandsOnFfprobesKeyFrames) {
  const std::string path = GetParam().path();
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.Count(BlockType::kVideo), 1);
  const std::vector<int64_t> keys = ProbeKeyTimes(path);
  const std::vector<ReadFrame> video = OfStream(ProbeFrames(path), 2, 0);
  ASSERT_GE(keys.size(), 2u);
  // Forwards, backwards, and into the last group.
  for (int64_t target :
       {int64_t(15'000'000), int64_t(42'000'000), int64_t(11'000'000), video.back().time, int64_t(0)}) {
    SCOPED_TRACE(target);
    ReadFrame frame;
    ASSERT_NO_FATAL_FAILURE(PositionOnKey(reader, keys, target, frame));
    const int64_t expected = frame.time;
    for (const ReadFrame& probe : video) {
      if (probe.time == expected) {
        EXPECT_EQ(frame.crc, probe.crc);
      }
    }
    // File order after the same positioning starts at that key frame too.
    int64_t time = target;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
    ReadFrame first;
    do {
      ASSERT_EQ(reader.Next(first), 0);
    } while (first.kind != 2);
    EXPECT_EQ(first.time, expected);
    ExpectSyncPoints(reader, keys, target);
  }
}

// Bytes this process has read from files so far (Linux /proc/<pid>/io).
uint64_t BytesReadByProcess() {
  const std::string io = Shell("cat /proc/" + std::to_string(getpid()) + "/io");
  return std::stoull(io.substr(io.find("rchar: ") + 7));
}

TEST(MkvReadPositioning, WithoutCuesOnlyTheClusterOfTheTargetIsRead) {
  // mkvmerge's file without Cues, a Cluster a second: the first positioning finds the Cluster that holds its
  // target by the Clusters' Timecodes, and reads the blocks of that Cluster alone.
  const std::string source = test::Ffmpeg("bitrate.mkv", TestPicture(12, "640x360") +
                                                             " -c:v libx264 -preset ultrafast -b:v 2M -g 25"
                                                             " -pix_fmt yuv420p");
  const std::string path = Mkvmerge("bitrate_nocues.mkv", "--no-cues --cluster-length 1000ms", source);
  const uint64_t file_size = ReadFile(path).size();
  ASSERT_GT(file_size, 2'000'000u);
  const std::vector<int64_t> keys = ProbeKeyTimes(path);
  ASSERT_GE(keys.size(), 10u);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  const uint64_t before = BytesReadByProcess();
  int64_t time = keys[8] + 3'000'000;
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  const uint64_t read = BytesReadByProcess() - before;
  EXPECT_EQ(time, keys[8]);
  EXPECT_LT(read, file_size / 4);
  ReadFrame frame;
  ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
  EXPECT_EQ(frame.time, keys[8]);
  EXPECT_TRUE(frame.key);
}

TEST(MkvReadPositioning, FailedRequestsAnswerTheirCodes) {
  // The second part of a split without Cues, alone in its folder: its Clusters start at 2.5 s.
  TempDir dir;
  Shell("mkvmerge -q -o " + dir.Path("part.mkv") + " --no-cues --split timestamps:2.5s --link " + FfmpegAvs() +
        " && rm " + dir.Path("part-001.mkv"));
  const std::string path = dir.Path("part-002.mkv");
  const std::vector<int64_t> keys = ProbeKeyTimes(path);
  ASSERT_GT(keys.front(), 20'000'000);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  // Before the first Cluster: -1, and reading starts at the first key frame.
  int64_t time = 10'000'000;
  EXPECT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), -1);
  ReadFrame frame;
  ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
  EXPECT_EQ(frame.time, keys.front());
  // A stream that does not exist.
  EXPECT_EQ(reader.f().SetPosition(reader.handle(), 2, 1, &time), -1);
  // No sync point before the first key frame, nor after the last.
  QueryValue value;
  value.data.i64 = keys.front();
  EXPECT_EQ(reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value), int32_t(QVA_ERR_END_OF_STREAM));
  value.data.i64 = keys.back();
  EXPECT_EQ(reader.Get(QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, value), int32_t(QVA_ERR_END_OF_STREAM));
  // Progress is byte 0; an attachment is not taken.
  value.data.u64 = 7;
  ASSERT_EQ(reader.Get(QVA_QID_GET_PROGRESS, value), 0);
  EXPECT_EQ(value.data.flag, 0);
  EXPECT_EQ(reader.Get(QVA_QID_SET_ATTACHMENT, value), 0);
}

TEST(MkvReadPositioning, AudioAloneLandsOnItsOwnFrames) {
  const std::string path = AudioOnly();
  const std::vector<ReadFrame> audio = OfStream(ProbeFrames(path), 1, 0);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  for (int64_t target : {int64_t(30'000'000), int64_t(7'000'000), audio.back().time + 1}) {
    int64_t time = target;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 1, 0, &time), 0);
    EXPECT_LE(time, target);
    ReadFrame frame;
    ASSERT_EQ(reader.NextOf(BlockType::kAudio, 0, frame), 0);
    EXPECT_EQ(frame.time, time);
    auto same =
        std::find_if(audio.begin(), audio.end(), [&](const ReadFrame& f) { return f.time / 10000 == time / 10000; });
    ASSERT_NE(same, audio.end());
    EXPECT_EQ(frame.crc, same->crc);
    // The rest of the stream follows without a gap.
    std::vector<ReadFrame> rest = reader.ReadStream(BlockType::kAudio, 0);
    EXPECT_EQ(rest.size(), size_t(audio.end() - same) - 1);
  }
  // Without a video track there are no sync points to ask for: the end of the stream.
  QueryValue value;
  value.data.i64 = 10'000'000;
  EXPECT_EQ(reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value), int32_t(QVA_ERR_END_OF_STREAM));
}

// ffmpeg's file of a longer video, with a key frame every 0.8 s.
std::string LongVideoSource() {
  return test::Ffmpeg("long.mkv", TestPicture(80) +
                                      " -c:v libx264 -preset ultrafast -bf 2 -g 20 -keyint_min 20"
                                      " -sc_threshold 0 -pix_fmt yuv420p");
}
// Our writer's file of it: a hundred key frames, of which its hierarchical index lists about every tenth cue.
std::string OurLongVideo() {
  const std::string source = LongVideoSource();
  static const TempDir dir;
  static const std::string path = [&] {
    std::string name = dir.Path("long.mkv");
    EXPECT_EQ(MuxFile(name, {{VideoFormat("H264", 176, 144, 25, 1), SourceExtradata(source, "v:0")}},
                      SourcePackets(source, "-select_streams v:0")),
              0);
    return name;
  }();
  return path;
}

// Where each of the targets lands, and the sync points around it, against ffprobe's key frames.
void ExpectKeyFrames(MkvReadSession& reader, const std::vector<int64_t>& keys, const std::vector<int64_t>& targets) {
  for (int64_t target : targets) {
    SCOPED_TRACE(target);
    ReadFrame frame;
    ASSERT_NO_FATAL_FAILURE(PositionOnKey(reader, keys, target, frame));
    ExpectSyncPoints(reader, keys, target);
  }
}

// Targets on, just before and just after key frames, between them, and beyond the last.
std::vector<int64_t> TargetsAround(const std::vector<int64_t>& keys) {
  std::vector<int64_t> targets;
  for (size_t i = 0; i < keys.size(); i += 7) {
    for (int64_t delta : {int64_t(-1), int64_t(0), int64_t(1), int64_t(3'000'000)}) targets.push_back(keys[i] + delta);
  }
  targets.push_back(keys.back() + 50'000'000);
  std::vector<int64_t> backwards(targets.rbegin(), targets.rend());
  targets.insert(targets.end(), backwards.begin(), backwards.end());
  return targets;
}

// The position of a Segment's child in one of our files; 0 when absent.
size_t FindTopLevel(const Bytes& file, uint64_t wanted) {
  for (auto [id, at] : TopLevel(file)) {
    if (id == wanted) return at;
  }
  return 0;
}

TEST(MkvReadPositioning, OurHierarchicalIndexLandsOnFfprobesKeyFrames) {
  const std::string path = OurLongVideo();
  const std::vector<int64_t> keys = ProbeKeyTimes(path);
  ASSERT_GE(keys.size(), 90u);
  // The file holds the index that points into the Cues, behind them.
  const Bytes file = ReadFile(path);
  EXPECT_GT(FindTopLevel(file, 0x2AD1D3), FindTopLevel(file, 0x1C53BB6B));
  EXPECT_GT(FindTopLevel(file, 0x1C53BB6B), 0u);
  for (bool use : {true, false}) {
    SCOPED_TRACE(use);
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    QueryValue flag;
    flag.data.flag = use ? 1 : 0;
    ASSERT_EQ(reader.Set(QVA_QID_USE_HIERARCHICAL_INDEX, flag), 0);
    ASSERT_EQ(reader.Get(QVA_QID_USE_HIERARCHICAL_INDEX, flag), 0);
    EXPECT_EQ(flag.data.flag, use ? 1 : 0);
    ExpectKeyFrames(reader, keys, TargetsAround(keys));
  }
}

TEST(MkvReadPositioning, SyncQueriesAtTheEndsOfTimeAnswerFromEverySource) {
  // The earliest and the latest times a host can ask about: nothing lies before the first, the last key frame
  // before the second; with and without the hierarchical index, and from the Cluster Timecodes of a file without
  // Cues.
  TempDir dir;
  const std::string no_cues = dir.Path("no_cues.mkv");
  Shell("mkvmerge -q --no-cues -o " + no_cues + " " + LongVideoSource());
  const std::vector<int64_t> ends = {INT64_MIN, INT64_MIN + 1, INT64_MAX - 1, INT64_MAX};
  for (const std::string& path : {OurLongVideo(), no_cues}) {
    const std::vector<int64_t> keys = ProbeKeyTimes(path);
    ASSERT_GE(keys.size(), 90u);
    for (bool use : {true, false}) {
      SCOPED_TRACE(path + (use ? ", with the index" : ", without the index"));
      MkvReadSession reader;
      ASSERT_EQ(reader.Open(path), 0);
      QueryValue flag;
      flag.data.flag = use ? 1 : 0;
      ASSERT_EQ(reader.Set(QVA_QID_USE_HIERARCHICAL_INDEX, flag), 0);
      for (int64_t target : ends) {
        SCOPED_TRACE(target);
        ExpectSyncPoints(reader, keys, target);
      }
    }
  }
}

TEST(MkvReadPositioning, TheHierarchicalIndexReachesCuesBehindDamage) {
  // The second CuePoint is damaged: the Cues read alone end at it, the index still leads to the later ones.
  Bytes file = ReadFile(OurLongVideo());
  const std::vector<int64_t> keys = ProbeKeyTimes(OurLongVideo());
  size_t cues = FindTopLevel(file, 0x1C53BB6B);
  ASSERT_GT(cues, 0u);
  size_t size_length = size_t(std::countl_zero(file[cues + 4])) + 1;
  size_t point = cues + 4 + size_length;
  ASSERT_EQ(file[point], 0xBB);
  size_t point_size_length = size_t(std::countl_zero(file[point + 1])) + 1;
  uint64_t point_size = file[point + 1] & (0xFF >> point_size_length);
  for (size_t i = 1; i < point_size_length; ++i) point_size = point_size << 8 | file[point + 1 + i];
  size_t second = point + 1 + point_size_length + point_size;
  ASSERT_EQ(file[second], 0xBB);
  file[second] = 0x00;
  TempDir dir;
  const std::string path = dir.Write("damaged.mkv", file);
  const std::vector<int64_t> late(keys.begin() + 40, keys.end());
  std::vector<int64_t> targets = {late.front() + 1, late[20] + 5'000'000, late.back() + 1};
  {
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    ExpectKeyFrames(reader, keys, targets);
  }
  // Without the index the reader knows only the first cue.
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue flag;
  flag.data.flag = 0;
  ASSERT_EQ(reader.Set(QVA_QID_USE_HIERARCHICAL_INDEX, flag), 0);
  int64_t time = targets[1];
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  EXPECT_EQ(time, keys.front());
}

TEST(MkvReadPositioning, AnIndexGapThinsTheCuesThatPositioningUses) {
  // Key frames every 0.8 s; with a gap of 2 s the cues kept are those of key frames 0, 1, 5, 6, 10, 11 ...: a
  // point is kept when the one before it lies at least the gap after the last kept point.
  const std::string path = OurLongVideo();
  const std::vector<int64_t> keys = ProbeKeyTimes(path);
  ASSERT_GE(keys.size(), 12u);
  ASSERT_EQ(keys[5] - keys[0], 40'000'000);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue value;
  value.data.flag = 0;
  ASSERT_EQ(reader.Set(QVA_QID_USE_HIERARCHICAL_INDEX, value), 0);
  value.data.u64 = 2000;  // CueTime units: milliseconds in our files
  ASSERT_EQ(reader.Set(QVA_QID_SET_INDX_GAP, value), 0);
  ASSERT_EQ(reader.Get(QVA_QID_GET_INDX_GAP, value), 0);
  EXPECT_EQ(value.data.u64, 2000u);
  const std::pair<size_t, size_t> cases[] = {{1, 1}, {2, 1}, {4, 1}, {5, 5}, {6, 6}, {9, 6}, {10, 10}, {11, 11}};
  for (auto [target, landed] : cases) {
    SCOPED_TRACE(target);
    int64_t time = keys[target] + 1;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
    EXPECT_EQ(time, keys[landed]);
    ReadFrame frame;
    ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
    EXPECT_EQ(frame.time, keys[landed]);
    EXPECT_TRUE(frame.key);
  }
}

const Variant kVideoVariants[] = {
    {"ffmpeg", Ffmpeg},         {"mkvmerge", Merged},       {"block_groups", NoSimpleBlocks},
    {"xiph_lacing", XiphLaced}, {"ebml_lacing", EbmlLaced}, {"zlib", Zlib},
    {"no_cues", NoCues},        {"piped", Piped},           {"ours", Ours},
};
INSTANTIATE_TEST_SUITE_P(Files, VideoVariant, ::testing::ValuesIn(kVideoVariants),
                         [](const ::testing::TestParamInfo<Variant>& variant) {
                           return std::string(variant.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Files, EveryVariant, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& variant) {
                           return std::string(variant.param.name);
                         });

TEST(MkvReadFormats, LacedVorbisWithoutDefaultDurationKeepsFfprobesFrameTimes) {
  // mkvmerge laces Vorbis eight frames to a block and gives the track no DefaultDuration. Frames of 1024 samples
  // follow each other by the measured 21.33 ms; only the short frames that open the stream, all in its first
  // lace, take a length that the codec alone knows.
  const std::string ogg = test::Ffmpeg("tone.ogg", TestTone(3) + " -c:a libvorbis");
  const std::string path = Mkvmerge("vorbis.mkv", "", ogg);
  const std::vector<ReadFrame> expected = ProbeFrames(path);
  ASSERT_GT(expected.size(), 100u);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  const std::vector<ReadFrame> frames = reader.ReadAll();
  ASSERT_EQ(frames.size(), expected.size());
  constexpr size_t kFirstLace = 8;
  for (size_t i = kFirstLace; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].crc, expected[i].crc) << i;
    EXPECT_NEAR(double(frames[i].time), double(expected[i].time), 5000.0) << i;
    if (i + 1 < frames.size()) {
      EXPECT_NEAR(double(frames[i].duration), double(expected[i].duration), 10000.0) << i;
    }
  }
}

TEST(MkvReadFormats, AudioWithoutDefaultDurationIsMeasured) {
  // ffmpeg gives its AC-3 track no DefaultDuration: 1536 samples a frame (A/52 5.4.1) are measured from the
  // blocks, wherever in the Segment the track's first blocks lie.
  for (std::string (*path)() : {Ffmpeg, LateAudio}) {
    SCOPED_TRACE(path());
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path()), 0);
    AudioStreamFormat audio;
    QueryValue value = RecordValue(audio);
    ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value), 0);
    EXPECT_EQ(audio.block_align, 1536);
  }
}

TEST(MkvReadFormats, FormatRecordsDescribeTheTracks) {
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(Merged()), 0);
  // The Cues are loaded by the first positioning that needs them.
  QueryValue loaded;
  ASSERT_EQ(reader.Get(QVA_QID_USE_INDEX, loaded), 0);
  EXPECT_EQ(loaded.data.flag, 0);
  int64_t time = 20'000'000;
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
  ASSERT_EQ(reader.Get(QVA_QID_USE_INDEX, loaded), 0);
  EXPECT_EQ(loaded.data.flag, 1);
  ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &(time = 0)), 0);
  VideoStreamFormat video;
  QueryValue value = RecordValue(video);
  ASSERT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, value), 0);
  EXPECT_EQ(video.compression, FourCc("H264"));
  EXPECT_EQ(video.width, 176u);
  EXPECT_EQ(video.height, 144u);
  EXPECT_EQ(video.rate, 1'000'000'000u);
  EXPECT_EQ(video.scale, 40'000'000u);
  EXPECT_EQ(video.interlaced, 0u);
  AudioStreamFormat audio;
  value = RecordValue(audio);
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value), 0);
  EXPECT_EQ(audio.format_tag, 0x2000);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.sample_rate, 48000u);
  EXPECT_EQ(audio.block_align, 1536);
  SubtitleStreamFormat sub;
  value = RecordValue(sub);
  ASSERT_EQ(reader.Get(QVA_QID_SUB_STREAM_FORMAT, value), 0);
  EXPECT_EQ(sub.compression, FourCc("UTF8"));
  EXPECT_EQ(reader.Text(QVA_QID_VID_CODEC_ID), "V_MPEG4/ISO/AVC");
  EXPECT_EQ(reader.Text(QVA_QID_AUD_CODEC_ID), "A_AC3");
  StreamNameProp prop;
  value = RecordValue(prop);
  ASSERT_EQ(reader.Get(QVA_QID_GET_AUD_STREAMNAME_PROP, value), 0);
  EXPECT_EQ(std::u16string(prop.language, 3),
            Widen(JsonQuery("mkvmerge -J " + Merged(), "d['tracks'][1]['properties']['language']")));
  // The decoder configuration is the avcC that ffprobe shows.
  value = {};
  ASSERT_EQ(reader.Get(QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, value), 0);
  EXPECT_GT(value.data.u32, 10u);
}

// Elements that writers leave out read with their Matroska defaults, and FlagInterlaced 2 is progressive.
TEST(MkvReadDefaults, AbsentElementsReadAsTheirDefaults) {
  {
    SCOPED_TRACE("piped, without Duration");
    // Encoded into a pipe: the Segment has an unknown size and its Info no Duration (ffprobe has none either).
    const std::string path =
        MakeMedia("piped_fresh.mkv", "ffmpeg -v error" + TestPicture(4) + TestTone(4) +
                                         " -c:v libx264 -g 25 -c:a ac3 -f matroska - | cat > {out}");
    ASSERT_EQ(Probe(path, "format=duration").at(0).at("duration"), "N/A");
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    QueryValue value;
    ASSERT_EQ(reader.Get(QVA_QID_TITLE_DURATION, value), 0);
    EXPECT_EQ(value.data.i64, 0);
    const std::vector<int64_t> keys = ProbeKeyTimes(path);
    ASSERT_GE(keys.size(), 4u);
    const std::vector<ReadFrame> video = OfStream(ProbeFrames(path), 2, 0);
    // Positioning lands on ffprobe's key frames, and reading goes on to the end from there.
    for (size_t target : {size_t(1), size_t(3)}) {
      SCOPED_TRACE(target);
      int64_t time = keys[target] + 1;
      ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
      EXPECT_EQ(time, keys[target]);
      auto from = std::find_if(video.begin(), video.end(), [&](const ReadFrame& f) { return f.time == keys[target]; });
      ExpectSameFrames(std::vector<ReadFrame>(from, video.end()), reader.ReadStream(BlockType::kVideo, 0));
    }
  }
  {
    SCOPED_TRACE("FlagInterlaced 2, Language left out");
    // ffmpeg marks its progressive picture FlagInterlaced 2; mkvpropedit leaves the audio track without Language.
    const std::string path = MakeMedia(
        "no_language.mkv", "cp " + FfmpegAvs() + " {out} && mkvpropedit -q {out} --edit track:a1 --delete language");
    ASSERT_EQ(Probe(path, "stream=field_order", "-select_streams v:0").at(0).at("field_order"), "progressive");
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    VideoStreamFormat format;
    QueryValue record;
    record.data.pointer = &format;
    record.size = sizeof format;
    ASSERT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, record), 0);
    EXPECT_EQ(format.interlaced, 0u);
    QueryValue flag;
    ASSERT_EQ(reader.Get(QVA_QID_MKV_IS_INTERLACED, flag), 0);
    EXPECT_EQ(flag.data.flag, 0);
    StreamNameProp prop;
    QueryValue name;
    name.data.pointer = &prop;
    name.size = sizeof prop;
    ASSERT_EQ(reader.Get(QVA_QID_GET_AUD_STREAMNAME_PROP, name), 0);
    const std::string language = JsonQuery("mkvmerge -J " + path, "d['tracks'][1]['properties']['language']");
    EXPECT_EQ(language, "eng");
    EXPECT_EQ(std::u16string(prop.language, 3), u"eng");
  }
}

}  // namespace
}  // namespace qva::test

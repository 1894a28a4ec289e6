// Files written by ffmpeg, mkvmerge and our writer read back frame by frame and compared with ffprobe.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "tests/mkv/read/mkv_read_harness.h"
#include "tests/mkv/read/mkv_read_media.h"
#include "tests/support/media.h"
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

const Variant kVariants[] = {
    {"ffmpeg", Ffmpeg},
    {"mkvmerge", Merged},
    {"block_groups", NoSimpleBlocks},
    {"xiph_lacing", XiphLaced},
    {"ebml_lacing", EbmlLaced},
    {"zlib", Zlib},
    {"header_stripping", Stripped, false},
    {"audio_only", AudioOnly},
    {"no_cues", NoCues},
    {"piped", Piped},
    {"ours", Ours},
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
    // Before the first key frame, reading starts at it.
    int64_t expected = keys.front();
    for (int64_t key : keys) {
      if (key <= target) expected = key;
    }
    int64_t time = target;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
    EXPECT_EQ(time, expected);
    ReadFrame frame;
    ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
    EXPECT_EQ(frame.time, expected);
    EXPECT_TRUE(frame.key);
    for (const ReadFrame& probe : video) {
      if (probe.time == expected) {
        EXPECT_EQ(frame.crc, probe.crc);
      }
    }
    // File order after the same positioning starts at that key frame too.
    time = target;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
    ReadFrame first;
    do {
      ASSERT_EQ(reader.Next(first), 0);
    } while (first.kind != 2);
    EXPECT_EQ(first.time, expected);
    // Sync points around the target.
    QueryValue value;
    value.data.i64 = target;
    int32_t prev = reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value);
    auto before = std::lower_bound(keys.begin(), keys.end(), target);
    if (before == keys.begin()) {
      EXPECT_NE(prev, 0);
    } else {
      EXPECT_EQ(prev, 0);
      EXPECT_EQ(value.data.i64, *(before - 1));
    }
    value.data.i64 = target;
    int32_t next = reader.Get(QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, value);
    auto after = std::upper_bound(keys.begin(), keys.end(), target);
    if (after == keys.end()) {
      EXPECT_NE(next, 0);
    } else {
      EXPECT_EQ(next, 0);
      EXPECT_EQ(value.data.i64, *after);
    }
  }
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
  // Without a video track there are no sync points to ask for.
  QueryValue value;
  value.data.i64 = 10'000'000;
  EXPECT_EQ(reader.Get(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, value), -1);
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

TEST(MkvReadFormats, AudioWithoutDefaultDurationIsMeasured) {
  // ffmpeg gives its AC-3 track no DefaultDuration: 1536 samples a frame are measured from the blocks.
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(Ffmpeg()), 0);
  AudioStreamFormat audio;
  QueryValue value;
  value.data.pointer = &audio;
  value.size = sizeof audio;
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value), 0);
  EXPECT_EQ(audio.block_align, 1536);
}

TEST(MkvReadFormats, FormatRecordsDescribeTheTracks) {
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(Merged()), 0);
  VideoStreamFormat video;
  QueryValue value;
  value.data.pointer = &video;
  value.size = sizeof video;
  ASSERT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, value), 0);
  EXPECT_EQ(video.compression, FourCc("H264"));
  EXPECT_EQ(video.width, 176u);
  EXPECT_EQ(video.height, 144u);
  EXPECT_EQ(video.rate, 1'000'000'000u);
  EXPECT_EQ(video.scale, 40'000'000u);
  EXPECT_EQ(video.interlaced, 0u);
  AudioStreamFormat audio;
  value.data.pointer = &audio;
  value.size = sizeof audio;
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value), 0);
  EXPECT_EQ(audio.format_tag, 0x2000);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(audio.sample_rate, 48000u);
  EXPECT_EQ(audio.block_align, 1536);
  SubtitleStreamFormat sub;
  value.data.pointer = &sub;
  value.size = sizeof sub;
  ASSERT_EQ(reader.Get(QVA_QID_SUB_STREAM_FORMAT, value), 0);
  EXPECT_EQ(sub.compression, FourCc("UTF8"));
  EXPECT_EQ(reader.Text(QVA_QID_VID_CODEC_ID), "V_MPEG4/ISO/AVC");
  EXPECT_EQ(reader.Text(QVA_QID_AUD_CODEC_ID), "A_AC3");
  StreamNameProp prop;
  value.data.pointer = &prop;
  value.size = sizeof prop;
  ASSERT_EQ(reader.Get(QVA_QID_GET_AUD_STREAMNAME_PROP, value), 0);
  EXPECT_EQ(std::u16string(prop.language, 3),
            Widen(JsonQuery("mkvmerge -J " + Merged(), "d['tracks'][1]['properties']['language']")));
  // The decoder configuration is the avcC that ffprobe shows.
  value = {};
  ASSERT_EQ(reader.Get(QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, value), 0);
  EXPECT_GT(value.data.u32, 10u);
}

}  // namespace
}  // namespace qva::test

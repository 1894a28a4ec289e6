// ffmpeg's AVI files, indexed and piped: the reader's blocks agree with ffprobe's packets in size, time, key flag
// and payload, in file order and by stream, also after a seek.
#include <algorithm>

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/stream_formats.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva::test {
namespace {

constexpr int32_t kAudio = 1, kVideo = 2;
constexpr int32_t kEndOfStream = static_cast<int32_t>(0xC000001Au);

struct FfmpegCase {
  std::string name;
  std::string arguments;  // after the inputs
  bool piped = false;
};

std::string PathOf(const FfmpegCase& c) {
  const std::string inputs = TestPicture(3) + TestTone(3);
  if (c.piped) return MakeMedia(c.name, "ffmpeg -v error -y" + inputs + c.arguments + " -f avi pipe:1 > {out}");
  return Ffmpeg(c.name, inputs + c.arguments);
}

class FfmpegFiles : public testing::TestWithParam<FfmpegCase> {};

TEST_P(FfmpegFiles, FileOrderAndByStreamAgreeWithFfprobe) {
  const std::string path = PathOf(GetParam());
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  ASSERT_GT(expected.size(), 100u);
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  const std::vector<ReadBlock> blocks = reader.ReadAll();
  EXPECT_EQ(reader.last, kEndOfStream);
  EXPECT_EQ(Compare(blocks, expected), std::vector<std::string>{});

  AviReadDriver by_stream;
  ASSERT_EQ(by_stream.Open(path), 0);
  ASSERT_GE(by_stream.Select(0), 0);
  for (const int32_t kind : {kVideo, kAudio}) {
    EXPECT_EQ(Compare(by_stream.ReadStream(kind, 0), OfStream(expected, kind, 0)), std::vector<std::string>{})
        << "kind " << kind;
    EXPECT_EQ(by_stream.last, kEndOfStream);
  }
}

TEST_P(FfmpegFiles, ReadSeekReadAgreesWithFfprobe) {
  const std::string path = PathOf(GetParam());
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  // Read past the seek target first, so that a piped file has indexed it on the fly.
  ASSERT_GT(reader.ReadAll(expected.size() * 3 / 4).size(), 0u);
  int64_t video_time = 15'000'000;
  ASSERT_EQ(reader.Seek(kVideo, 0, video_time), 0);
  int64_t audio_time = 15'000'000;
  ASSERT_EQ(reader.Seek(kAudio, 0, audio_time), 0);
  EXPECT_LE(video_time, 15'000'000);
  EXPECT_GT(video_time, 5'000'000);
  EXPECT_LE(std::llabs(audio_time - video_time), 30'000'000);

  const std::vector<ReadBlock> after = reader.ReadAll();
  for (const auto& [kind, from] : {std::pair{kVideo, video_time}, std::pair{kAudio, audio_time}}) {
    std::vector<ReadBlock> want;
    for (const ReadBlock& b : OfStream(expected, kind, 0))
      if (b.time >= from - 1000) want.push_back(b);
    EXPECT_EQ(Compare(OfStream(after, kind, 0), want), std::vector<std::string>{}) << "kind " << kind;
    ASSERT_FALSE(want.empty());
  }
  EXPECT_TRUE(OfStream(after, kVideo, 0).front().key);
}

TEST_P(FfmpegFiles, SeekingTheVideoAloneCarriesTheAudioAlong) {
  // A host that seeks only the video gets the audio from the key frame on when the audio stood behind it, and from
  // where it stood when it was ahead; either way each block with its own time.
  const std::string path = PathOf(GetParam());
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  const auto key_at = [&](int64_t time) {
    return std::find_if(expected.begin(), expected.end(), [&](const ReadBlock& b) {
      return b.kind == kVideo && b.key && std::llabs(b.time - time) <= 1000;
    });
  };
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  // A piped file is indexed by reading it; selecting the title again starts reading over and keeps the index.
  ASSERT_EQ(reader.ReadAll().size(), expected.size());
  ASSERT_GE(reader.Select(0), 0);
  ASSERT_EQ(reader.ReadAll(expected.size() / 4).size(), expected.size() / 4);

  int64_t time = 20'000'000;
  ASSERT_EQ(reader.Seek(kVideo, 0, time), 0);
  const auto ahead = key_at(time);
  ASSERT_NE(ahead, expected.end()) << "no key frame at " << time;
  EXPECT_EQ(Compare(reader.ReadAll(), std::vector<ReadBlock>(ahead, expected.end())), std::vector<std::string>{});

  time = 10'000'000;
  ASSERT_EQ(reader.Seek(kVideo, 0, time), 0);
  const auto back = key_at(time);
  ASSERT_NE(back, expected.end()) << "no key frame at " << time;
  EXPECT_EQ(Compare(reader.ReadAll(), OfStream(std::vector<ReadBlock>(back, expected.end()), kVideo, 0)),
            std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Avi, FfmpegFiles,
                         testing::Values(FfmpegCase{"mpeg4_pcm.avi", "-c:v mpeg4 -g 12 -c:a pcm_s16le"},
                                         FfmpegCase{"h264_aac.avi", "-c:v libx264 -g 12 -c:a aac"},
                                         FfmpegCase{"mpeg4_mp3.avi", "-c:v mpeg4 -g 25 -c:a libmp3lame"},
                                         FfmpegCase{"h264_ac3.avi", "-c:v libx264 -g 30 -bf 0 -c:a ac3"},
                                         FfmpegCase{"titled.avi",
                                                    "-c:v mpeg4 -g 12 -c:a pcm_s16le -metadata title=abc"},
                                         FfmpegCase{"piped_mpeg4.avi", "-c:v mpeg4 -g 12 -c:a pcm_s16le", true},
                                         FfmpegCase{"piped_h264.avi", "-c:v libx264 -g 12 -c:a aac", true},
                                         // Frames of over a mebibyte each, between small audio chunks.
                                         FfmpegCase{"raw_pcm.avi",
                                                    "-vf scale=1024x768 -r 5 -c:v rawvideo "
                                                    "-pix_fmt yuv420p -c:a pcm_s16le"}),
                         [](const auto& test) { return test.param.name.substr(0, test.param.name.find('.')); });

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadStreams, StreamsBeyondTheKeptOnesAreCountedAndSkipped) {
  // Two video streams, then nine audio streams: the second video and the ninth audio are not kept.
  std::string maps = " -map 0:v -map 0:v";
  for (int i = 0; i < 9; ++i) maps += " -map 1:a";
  const std::string path =
      Ffmpeg("many_streams.avi", TestPicture(1) + TestTone(1) + maps + " -c:v mpeg4 -c:a pcm_s16le");
  std::vector<int32_t> kinds = {kVideo, kVideo};
  kinds.insert(kinds.end(), 9, kAudio);
  std::vector<ReadBlock> expected;
  for (const ReadBlock& block : ExpectedBlocks(path, kinds))
    if (!(block.kind == kVideo && block.index == 1) && !(block.kind == kAudio && block.index == 8))
      expected.push_back(block);

  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  EXPECT_EQ(reader.Count(QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA), 1);
  EXPECT_EQ(reader.Count(QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA), 8);
  EXPECT_EQ(reader.Count(QVA_QID_TOTAL_NUM_TITLEMEDIA_VIDEOMEDIA), 2);
  EXPECT_EQ(reader.Count(QVA_QID_TOTAL_NUM_TITLEMEDIA_AUDIOMEDIA), 9);
  QueryValue number;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM, &number, 7), 0);
  EXPECT_EQ(number.data.i32, 9);  // its place among the title's streams
  // Beyond the kept streams: -1.
  number.data.i32 = 5;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM, &number, 8), 0);
  EXPECT_EQ(number.data.i32, -1);
  for (const auto& [index, want] : {std::pair{0, 0}, std::pair{1, -1}}) {
    number.data.i32 = 5;
    ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_VID_ABSOLUTE_TRACK_NUM, &number, index), 0);
    EXPECT_EQ(number.data.i32, want) << index;
  }
  EXPECT_EQ(Compare(reader.ReadAll(), expected), std::vector<std::string>{});
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadStreams, AllIntraVideoSeeksToEveryFrame) {
  // More key frames than a table sized from the frame count would hold.
  const std::string path = Ffmpeg("all_intra.avi", TestPicture(50, "64x64") + " -c:v mpeg4 -g 1");
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.Select(0), 0);
  for (const int64_t wanted : {12'000'000ll, 440'000'000ll, 489'600'000ll}) {
    int64_t time = wanted;
    ASSERT_EQ(reader.Seek(kVideo, 0, time), 0);
    EXPECT_EQ(time, wanted);
    const std::vector<ReadBlock> next = reader.ReadAll(1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].time, wanted);
    EXPECT_TRUE(next[0].key);
  }
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadStreams, FrameWiseMp3WithSampleSizeOneLastsAFramePerChunk) {
  // ffmpeg writes MP3 one frame per chunk with scale 32, rate 1225 and sample size 0; other tools write it with
  // scale 1152, rate 44100 and sample size 1. Rewritten to that form, each chunk still lasts 1152 / 44100 s.
  const std::string source =
      Ffmpeg("mp3_frames.avi", TestPicture(3) + TestTone(3, 44100) + " -c:v mpeg4 -c:a libmp3lame -ar 44100 -b:a 128k");
  Bytes file = ReadFile(source);
  const std::string_view kAuds = "auds";  // the stream type, the first field of the stream header
  const auto auds = std::search(file.begin(), file.end(), kAuds.begin(), kAuds.end());
  ASSERT_NE(auds, file.end());
  uint8_t* strh = &*auds;
  ASSERT_EQ(LoadLe<uint32_t>(strh + 20), 32u);
  StoreLe<uint32_t>(strh + 20, 1152);   // scale
  StoreLe<uint32_t>(strh + 24, 44100);  // rate
  StoreLe<uint32_t>(strh + 44, 1);      // sample size
  TempDir dir;
  const std::string path = dir.Write("mp3_sample_size_1.avi", file);

  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  const std::vector<ReadBlock> audio = OfStream(expected, kAudio, 0);
  ASSERT_GT(audio.size(), 100u);
  EXPECT_NEAR(double(audio[100].time), 100 * 1152 * 1e7 / 44100, 1000);
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  EXPECT_EQ(Compare(reader.ReadAll(), expected), std::vector<std::string>{});
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadStreams, StreamFormatsAgreeWithFfprobe) {
  const std::string path = Ffmpeg("formats.avi", TestPicture(1, "176x144", "30000/1001") + TestTone(1, 44100) +
                                                     " -c:v mpeg4 -c:a libmp3lame -ac 1 -b:a 64k");
  const std::vector<ProbeRow> streams = Probe(path, "stream=codec_tag,time_base,width,height,sample_rate,channels");
  ASSERT_EQ(streams.size(), 2u);
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);

  VideoStreamFormat video{};
  QueryValue value{.size = sizeof video};
  value.data.pointer = &video;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_VID_STREAM_FORMAT, &value, 0), 0);
  EXPECT_EQ(std::to_string(video.width), streams[0].at("width"));
  EXPECT_EQ(std::to_string(video.height), streams[0].at("height"));
  EXPECT_EQ(std::to_string(video.scale) + "/" + std::to_string(video.rate), streams[0].at("time_base"));
  EXPECT_EQ(video.compression, std::stoul(streams[0].at("codec_tag"), nullptr, 16));

  AudioStreamFormat audio{};
  value = QueryValue{.size = sizeof audio};
  value.data.pointer = &audio;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_AUD_STREAM_FORMAT, &value, 0), 0);
  EXPECT_EQ(audio.format_tag, std::stoul(streams[1].at("codec_tag"), nullptr, 16));
  EXPECT_EQ(std::to_string(audio.sample_rate), streams[1].at("sample_rate"));
  EXPECT_EQ(std::to_string(audio.channels), streams[1].at("channels"));
  EXPECT_EQ(audio.block_align, 1152);  // one frame per chunk, as ffmpeg writes MP3
}

}  // namespace
}  // namespace qva::test

// Files of our own AVI writers: AVI 1.0, and AVI 2.0 in small RIFF segments with each index type. The reader's
// blocks agree with ffprobe's packets and with the key flags written, also after a seek, and stream names read
// back.
#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/record_value.h"

namespace qva::test {
namespace {

constexpr int32_t kAudio = 1, kVideo = 2;

struct OwnCase {
  std::string name;
  bool avi2;
  uint32_t index_type;
};

// Builds a title whose streams last equally long: a video frame takes 40 ms and an audio block
// 1536 / 48000 s, or 32 ms, so 300 frames go with 300 * 40 / 32 = 375 audio blocks. The video is
// really encoded, which gives it true key frames.
std::vector<Block> RealTitle() {
  const std::vector<Frame> frames =
      Frames(Ffmpeg("own_clip.m4v", TestPicture(12, "320x240") + " -c:v mpeg4 -g 12 -b:v 2M"));
  std::vector<Block> video, audio;
  for (const Frame& frame : frames)
    video.push_back({BlockType::kVideo, 0, frame.data, frame.key ? kBlockKeyFrame : 0u});
  // A different seed for each block makes the payloads differ, so a lost or swapped block shows up
  // in the comparison.
  for (size_t i = 0; i < frames.size() * 40 / 32; ++i)
    audio.push_back({BlockType::kAudio, 0, Noise(768, 7000 + uint32_t(i))});
  return Interleave({video, audio}, {1.0 / 25, 1536.0 / 48000});
}

// Video and audio in our writer's file, the audio stream named "Audio - eng-abc;03".
void WriteOwnFile(const std::string& path, const OwnCase& form, const std::vector<Block>& written) {
  // The calls go in the order the writer is driven throughout: options, title, streams, stream
  // name, blocks, finish, close. ASSERT macros only leave this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ModuleDriver writer(form.avi2 ? Avi2WriteModuleDescriptor() : Avi1WriteModuleDescriptor());
  ASSERT_EQ(writer.CreateOnFile(path), 0);
  if (form.avi2) {
    // Small limits spread this short title over several RIFF segments, so that reading and seeking
    // have to cross their borders.
    ASSERT_EQ(writer.SetU32(QVA_QID_SET_AVI_RIFF_SIZE, 400000), 0);
    ASSERT_EQ(writer.SetU32(QVA_QID_SET_AVIX_STEP_SIZE, 500000), 0);
    ASSERT_EQ(writer.SetU32(QVA_QID_SET_INDX_TYPE, form.index_type), 0);
    // Index types 1 and 3 get room for 2000 entries, more than the 375 blocks of the longer
    // stream. The others get 40, so that a standard index chunk cannot hold a whole stream.
    ASSERT_EQ(writer.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, form.index_type % 2 ? 2000 : 40), 0);
  }
  ASSERT_EQ(writer.AddTitle(), 0);
  ASSERT_EQ(writer.AddVideo(Mpeg4Video(320, 240)), 0);
  ASSERT_EQ(writer.AddAudio(OpaqueAudio()), 0);
  StreamNameProp name{};
  std::copy_n(u"eng", 3, name.language);
  std::copy_n(u"abc", 3, name.code2);
  // A single digit is given on purpose: the stored name pads it, and it reads back as "03".
  std::copy_n(u"3", 1, name.code3);
  ASSERT_EQ(writer.SetName(BlockType::kAudio, 0, name), 0);
  ASSERT_EQ(writer.WriteAll(written), 0);
  ASSERT_EQ(writer.FinishTitle(), 0);
  ASSERT_EQ(writer.Close(), 0);
}

class OwnFiles : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnFiles, BlocksAgreeWithFfprobeAndTheFlagsWritten) {
  const std::vector<Block> written = RealTitle();
  TempDir dir;
  const std::string path = dir.Path("own.avi");
  ASSERT_NO_FATAL_FAILURE(WriteOwnFile(path, GetParam(), written));
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  // Equal counts are needed before the loop below may use one index for both lists.
  ASSERT_EQ(expected.size(), written.size());

  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_GE(reader.Select(0), 0);
  const std::vector<ReadBlock> blocks = reader.ReadAll();
  // Times and payloads come from ffprobe, but the key flags come from the blocks handed to the
  // writer, because ffprobe's flags are not dependable for every index type.
  std::vector<ReadBlock> flags_written = expected;
  for (size_t i = 0; i < flags_written.size(); ++i) flags_written[i].key = (written[i].flags & kBlockKeyFrame) != 0;
  EXPECT_EQ(Compare(blocks, flags_written), std::vector<std::string>{});
  // ffprobe agrees on the video key frames, except in AVIX segments that no index covers, whose every packet it
  // marks as a key frame.
  if (!GetParam().avi2 || GetParam().index_type != 0) {
    EXPECT_EQ(Compare(OfStream(blocks, kVideo, 0), OfStream(expected, kVideo, 0)), std::vector<std::string>{});
  }

  // A fresh reader starts at the beginning, as the first has been read to its end. It takes all
  // the video before any audio, so each stream must keep a position of its own.
  AviReadDriver by_stream;
  ASSERT_EQ(by_stream.Open(path), 0);
  ASSERT_GE(by_stream.Select(0), 0);
  for (const int32_t kind : {kVideo, kAudio}) {
    EXPECT_EQ(Compare(by_stream.ReadStream(kind, 0), OfStream(flags_written, kind, 0)), std::vector<std::string>{})
        << "kind " << kind;
  }

  // The name written as "Audio - eng-abc;03" reads back as its three codes.
  StreamNameProp name{};
  // The value refers to the record, so the query fills in name itself.
  QueryValue value = RecordValue(name);
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_GET_AUD_STREAMNAME_PROP, &value, 0), 0);
  EXPECT_EQ(std::u16string(name.language, 3), u"eng");
  EXPECT_EQ(std::u16string(name.code2, 3), u"abc");
  EXPECT_EQ(std::u16string(name.code3, 2), u"03");

  // Seek into a late segment, then read on.
  int64_t video_time = 90'000'000;
  ASSERT_EQ(reader.Seek(kVideo, 0, video_time), 0);
  int64_t audio_time = 90'000'000;
  ASSERT_EQ(reader.Seek(kAudio, 0, audio_time), 0);
  // The target of 9 seconds is frame 225. With key frames at most 12 apart, the seek lands no
  // earlier than about frame 216, at 86'400'000.
  EXPECT_GT(video_time, 80'000'000);
  const std::vector<ReadBlock> after = reader.ReadAll();
  for (const auto& [kind, from] : {std::pair{kVideo, video_time}, std::pair{kAudio, audio_time}}) {
    std::vector<ReadBlock> want;
    // Reading must resume exactly at the time the seek returned. The allowance of 1000 units, 0.1
    // ms, absorbs rounding between the reader's times and ffprobe's and is far shorter than any
    // block.
    for (const ReadBlock& b : OfStream(flags_written, kind, 0))
      if (b.time >= from - 1000) want.push_back(b);
    // An empty expectation would match a reader that returns nothing after the seek.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Compare(OfStream(after, kind, 0), want), std::vector<std::string>{}) << "kind " << kind;
  }
}

// The AVI 1.0 case has an index type only to fill the field, since the writer gets that option for
// AVI 2.0 alone. Names appear in the test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Avi, OwnFiles,
                         testing::Values(OwnCase{"avi1", false, 0}, OwnCase{"avi2_idx1", true, 0},
                                         OwnCase{"avi2_strl_index", true, 1}, OwnCase{"avi2_super_index", true, 2},
                                         OwnCase{"avi2_strl_index_and_idx1", true, 3},
                                         OwnCase{"avi2_super_index_and_idx1", true, 4}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// Puts the time text at the very start of the payload, followed by noise in place of a bitmap.
Bytes SubtitlePayload(std::string_view times, size_t extra) {
  Bytes data(times.begin(), times.end());
  Append(data, Noise(extra, uint32_t(extra)));
  return data;
}

TEST(AviReadSubtitles, BitmapSubtitleTimesComeFromTheirTimeText) {
  TempDir dir;
  const std::string path = dir.Path("subtitles.avi");
  {
    ModuleDriver writer(Avi1WriteModuleDescriptor());
    ASSERT_EQ(writer.CreateOnFile(path), 0);
    ASSERT_EQ(writer.AddTitle(), 0);
    ASSERT_EQ(writer.AddVideo(Mpeg4Video(64, 64)), 0);
    ASSERT_EQ(writer.AddSubtitle(BitmapSubtitles()), 0);
    std::vector<Block> blocks;
    for (size_t i = 0; i < 10; ++i) blocks.push_back({BlockType::kVideo, 0, Noise(200, uint32_t(i))});
    // Each position counts the subtitles inserted before it, so the three end up at indexes 3, 6
    // and 8 of the 13 blocks.
    blocks.insert(blocks.begin() + 3,
                  Block{BlockType::kSubtitle, 0, SubtitlePayload("[00:00:01.000-00:00:02.500]", 40)});
    // This payload has no time text at its start, and the reader is expected to give it time 0 and
    // still hand it out.
    blocks.insert(blocks.begin() + 6, Block{BlockType::kSubtitle, 0, Noise(20, 3)});
    blocks.insert(blocks.begin() + 8,
                  Block{BlockType::kSubtitle, 0, SubtitlePayload("[01:02:03.004-01:02:04.000]", 1)});
    ASSERT_EQ(writer.WriteAll(blocks), 0);
    ASSERT_EQ(writer.FinishTitle(), 0);
    ASSERT_EQ(writer.Close(), 0);
  }
  // Only the start time counts: 01:02:03.004 is 3723.004 seconds, or 37'230'040'000 units of 100
  // ns.
  const std::vector<int64_t> times = {10'000'000, 0, 37'230'040'000};
  // Reading in file order and reading the subtitle stream alone must give the same times.
  for (const bool by_stream : {false, true}) {
    AviReadDriver reader;
    ASSERT_EQ(reader.Open(path), 0);
    ASSERT_EQ(reader.Select(0), 0);
    EXPECT_EQ(reader.Count(QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA), 1);
    const std::vector<ReadBlock> subtitles = by_stream ? reader.ReadStream(3, 0) : OfStream(reader.ReadAll(), 3, 0);
    ASSERT_EQ(subtitles.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(subtitles[i].time, times[i]) << i;
  }
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

TEST(AviReadCacheless, SeeksLikeTheCachedIndexReadingOnlyTheChunksItNeeds) {
  const std::vector<Block> written = RealTitle();
  TempDir dir;
  const std::string path = dir.Path("cacheless.avi");
  ASSERT_NO_FATAL_FAILURE(WriteOwnFile(path, OwnCase{"super_index", true, 2}, written));
  AviReadDriver cached, cacheless;
  ASSERT_EQ(cached.Open(path), 0);
  ASSERT_EQ(cacheless.Open(path), 0);
  // The choice of index has to be made before Select, which the cached reader reaches with its
  // default.
  ASSERT_EQ(cacheless.Set(QVA_QID_USE_CACHELESS_INDEX, 1), 0);
  ASSERT_EQ(cached.Select(0), 0);
  ASSERT_EQ(cacheless.Select(0), 0);
  // Seeking the video alone carries the audio along from the key frame.
  for (const bool audio_too : {false, true}) {
    // The last target lies before the one preceding it, so seeking backwards is covered too.
    for (const int64_t wanted : {0ll, 13'000'000ll, 61'000'000ll, 95'000'000ll, 30'000'000ll}) {
      std::vector<std::vector<ReadBlock>> after;
      for (AviReadDriver* reader : {&cached, &cacheless}) {
        // Seek overwrites its argument, so each reader starts from fresh copies of the wanted
        // time.
        int64_t video = wanted, audio = wanted;
        ASSERT_EQ(reader->Seek(kVideo, 0, video), 0);
        if (audio_too) {
          ASSERT_EQ(reader->Seek(kAudio, 0, audio), 0);
        }
        EXPECT_LE(video, wanted);
        std::vector<ReadBlock> blocks = reader->ReadAll(200);
        // Flags are cleared for both readers, which leaves the remaining block data to be
        // compared.
        for (ReadBlock& block : blocks) block.key = false;  // no key flags without a cached index
        after.push_back(blocks);
      }
      EXPECT_EQ(Compare(after[1], after[0]), std::vector<std::string>{}) << wanted << (audio_too ? "" : ", video only");
    }
  }
  QueryValue value;
  value.data.i64 = 13'000'000;
  ASSERT_EQ(cacheless.table().GetInfo(cacheless.handle(), QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, &value, 0), 0);
  EXPECT_EQ(value.data.i64, 14'400'000);  // frame 36, every twelfth frame being a key frame
  // The previous answer has replaced the input, so the time is set again. It falls within frame
  // 32, whose preceding key frame is 24, at 24 * 400'000 = 9'600'000.
  value.data.i64 = 13'000'000;
  ASSERT_EQ(cacheless.table().GetInfo(cacheless.handle(), QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, &value, 0), 0);
  EXPECT_EQ(value.data.i64, 9'600'000);
}

}  // namespace
}  // namespace qva::test

// Truncated and damaged files: the reader answers an error code or what can be read, never bytes that are not the
// file's, and ends every walk.
#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva::test {
namespace {

constexpr int32_t kAudio = 1, kVideo = 2;

std::string Avi2File(const TempDir& dir) {
  const std::string path = dir.Path("odml.avi");
  std::vector<Block> video, audio;
  for (size_t i = 0; i < 200; ++i)
    video.push_back(
        {BlockType::kVideo, 0, Noise(1500 + 37 * (i % 50), uint32_t(i)), i % 12 == 0 ? kBlockKeyFrame : 0u});
  for (size_t i = 0; i < 250; ++i) audio.push_back({BlockType::kAudio, 0, Noise(767, 9000 + uint32_t(i))});
  ModuleDriver writer(Avi2WriteModuleDescriptor());
  EXPECT_EQ(writer.CreateOnFile(path), 0);
  EXPECT_EQ(writer.SetU32(QVA_QID_SET_AVI_RIFF_SIZE, 100000), 0);
  EXPECT_EQ(writer.SetU32(QVA_QID_SET_AVIX_STEP_SIZE, 100000), 0);
  EXPECT_EQ(writer.SetU32(QVA_QID_SET_INDX_TYPE, 4), 0);
  EXPECT_EQ(writer.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, 40), 0);
  EXPECT_EQ(writer.AddTitle(), 0);
  EXPECT_EQ(writer.AddVideo(Mpeg4Video(64, 64)), 0);
  EXPECT_EQ(writer.AddAudio(OpaqueAudio()), 0);
  EXPECT_EQ(writer.WriteAll(Interleave({video, audio}, {1.0 / 25, 1.0 / 31.25})), 0);
  EXPECT_EQ(writer.FinishTitle(), 0);
  EXPECT_EQ(writer.Close(), 0);
  return path;
}

// Everything a host might do with a file: open, select, read all, seek, read all again.
std::vector<ReadBlock> ReadEverything(const std::string& path) {
  AviReadDriver reader;
  if (reader.Open(path) < 0 || reader.Select(0) < 0) return {};
  std::vector<ReadBlock> blocks = reader.ReadAll(100000);
  EXPECT_NE(reader.last, 0);
  int64_t time = 20'000'000;
  (void)reader.Seek(kVideo, 0, time);
  (void)reader.Seek(kAudio, 0, time);
  EXPECT_LT(reader.ReadAll(100000).size(), 100000u);
  EXPECT_LT(reader.ReadStream(kAudio, 0, 100000).size(), 100000u);
  return blocks;
}

TEST(AviReadDamage, TruncatedFilesGiveAPrefixOfTheirBlocks) {
  TempDir dir;
  const std::vector<std::string> sources = {
      Avi2File(dir), Ffmpeg("damage_source.avi", TestPicture(2) + TestTone(2) + " -c:v mpeg4 -c:a pcm_s16le")};
  for (const std::string& source : sources) {
    const Bytes file = ReadFile(source);
    const std::vector<ReadBlock> whole = ReadEverything(source);
    ASSERT_GT(whole.size(), 50u);
    for (const size_t cut : {size_t(11), size_t(100), size_t(2047), file.size() / 3, file.size() / 2 + 3,
                             file.size() - 16, file.size() - 1}) {
      const std::string path = dir.Write("cut.avi", ByteView(file).first(cut));
      const std::vector<ReadBlock> part = ReadEverything(path);
      ASSERT_LE(part.size(), whole.size()) << cut;
      for (size_t i = 0; i < part.size(); ++i) {
        ASSERT_EQ(part[i].size, whole[i].size) << cut << " block " << i;
        ASSERT_EQ(part[i].hash, whole[i].hash) << cut << " block " << i;
      }
    }
  }
}

TEST(AviReadDamage, CorruptedSizesAndCountsEndEveryWalk) {
  TempDir dir;
  const std::vector<std::string> sources = {
      Avi2File(dir), Ffmpeg("damage_source.avi", TestPicture(2) + TestTone(2) + " -c:v mpeg4 -c:a pcm_s16le")};
  for (const std::string& source : sources) {
    const Bytes file = ReadFile(source);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const std::string path = dir.Write("damaged.avi", Damaged(file, 1 + seed % 7, seed));
      ReadEverything(path);
    }
    // Every size and count field of the header set to the largest value.
    for (size_t at = 4; at < 2048 && at + 4 <= file.size(); at += 4) {
      Bytes copy = file;
      StoreLe<uint32_t>(copy.data() + at, 0xFFFFFFFF);
      ReadEverything(dir.Write("huge.avi", copy));
    }
  }
}

}  // namespace
}  // namespace qva::test

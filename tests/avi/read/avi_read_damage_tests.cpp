// Truncated and damaged files: the reader answers an error code or what can be read, never bytes that are not the
// file's, and ends every walk.
#include <algorithm>
#include <string>
#include <vector>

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
constexpr int32_t kEndOfStream = static_cast<int32_t>(0xC000001Au);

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

// ffprobe places an AVI packet at its data; the chunk header is the 8 bytes before.
size_t HeaderOf(const Packet& packet) { return size_t(packet.position) - 8; }

// Chunks to damage: the first, the one whose header ends nearest before a 4096-byte piece boundary (so that its
// payload lies in the next piece), one in the middle, the last.
std::vector<size_t> ChunksToDamage(const std::vector<Packet>& packets) {
  size_t across = 1;
  for (size_t i = 1; i + 1 < packets.size(); ++i)
    if ((HeaderOf(packets[i]) + 8) % 4096 > (HeaderOf(packets[across]) + 8) % 4096) across = i;
  return {0, across, packets.size() / 2, packets.size() - 1};
}

struct DamageCase {
  const char* name;
  bool index;      // a seek first, so that the index is at hand when the damage is met
  bool by_stream;  // ReadNextBlockByStream rather than file order
};

// A chunk whose size would end past its 'movi' list cannot lie where its header says: the reader passes over it
// without asking the host for room, and reads every chunk behind it, in step, with and without the index.
void ExpectDamagedChunkPassedOver(const TempDir& dir, const std::string& source) {
  const Bytes file = ReadFile(source);
  std::vector<Packet> packets = PacketsInFileOrder(source);
  std::erase_if(packets, [](const Packet& p) { return p.size == 0; });
  const std::vector<ReadBlock> whole = ExpectedBlocks(source, {kVideo, kAudio});
  ASSERT_EQ(whole.size(), packets.size());
  ASSERT_GT(whole.size(), 50u);
  size_t largest = 0;
  for (const Packet& p : packets) largest = std::max(largest, p.size);

  for (const DamageCase& c :
       {DamageCase{"no index, file order", false, false}, DamageCase{"no index, by stream", false, true},
        DamageCase{"index, file order", true, false}, DamageCase{"index, by stream", true, true}}) {
    for (const size_t damaged : ChunksToDamage(packets)) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(damaged));
      Bytes copy = file;
      uint8_t* size_field = copy.data() + HeaderOf(packets[damaged]) + 4;
      ASSERT_EQ(LoadLe<uint32_t>(size_field), packets[damaged].size);
      StoreLe<uint32_t>(size_field, 0xFFFFFFF0);
      std::vector<ReadBlock> expected = whole;
      expected.erase(expected.begin() + std::ptrdiff_t(damaged));

      AviReadDriver reader;
      ASSERT_EQ(reader.Open(dir.Write("damaged.avi", copy)), 0);
      ASSERT_EQ(reader.Select(0), 0);
      reader.GrowOnRequest();
      if (c.index) {
        int64_t start = 0;
        ASSERT_EQ(reader.Seek(kVideo, 0, start), 0);
      }
      if (c.by_stream) {
        for (const int32_t kind : {kVideo, kAudio}) {
          EXPECT_EQ(Compare(reader.ReadStream(kind, 0), OfStream(expected, kind, 0)), std::vector<std::string>{})
              << "kind " << kind;
          EXPECT_EQ(reader.last, kEndOfStream);
        }
      } else {
        EXPECT_EQ(Compare(reader.ReadAll(), expected), std::vector<std::string>{});
        EXPECT_EQ(reader.last, kEndOfStream);
      }
      EXPECT_LE(reader.peak_request, largest);
    }
  }
}

// In an AVI 1.0 file and in an OpenDML file whose later chunks lie in AVIX segments between standard indexes.
TEST(AviReadDamage, AChunkSizePastItsListIsPassedOverAndTheRestRead) {
  TempDir dir;
  for (const std::string& source :
       {Ffmpeg("damage_source.avi", TestPicture(2) + TestTone(2) + " -c:v mpeg4 -c:a pcm_s16le"), Avi2File(dir)}) {
    SCOPED_TRACE(source);
    ExpectDamagedChunkPassedOver(dir, source);
  }
}

}  // namespace
}  // namespace qva::test

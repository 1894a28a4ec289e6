// AVI 2.0 segments and indexes: every index type with small RIFFs, and outputs past 4 GiB on a host stream that
// drops the bulk of the bytes.
#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

constexpr uint64_t k4GiB = 1ull << 32;

std::vector<Block> SyntheticTitle(size_t video_frames) {
  std::vector<Block> video;
  std::vector<Block> audio;
  for (size_t i = 0; i < video_frames; ++i) {
    video.push_back(
        {BlockType::kVideo, 0, Noise(2000 + 37 * (i % 50), uint32_t(i)), i % 12 == 0 ? kBlockKeyFrame : 0u});
  }
  for (size_t i = 0; i < video_frames * 40 / 32; ++i)
    audio.push_back({BlockType::kAudio, 0, Noise(768, 7000 + uint32_t(i))});
  return Interleave({video, audio}, {1.0 / 25, 1536.0 / 48000});
}

struct IndexTypeCase {
  uint32_t type;
  bool idx1;
  bool odml;
};

class IndexTypes : public ::testing::TestWithParam<IndexTypeCase> {};

TEST_P(IndexTypes, SmallRiffsKeepEveryPacketFindableAndEveryEntryOnItsChunk) {
  const std::vector<Block> blocks = SyntheticTitle(300);
  TempDir dir;
  const std::string path = dir.Path("segments.avi");
  ModuleDriver driver(Avi2WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnFile(path), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_AVI_RIFF_SIZE, 150000), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_AVIX_STEP_SIZE, 200000), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, GetParam().type), 0);
  // Types 1 and 3 keep every entry in the 'strl'; the others write a standard index every 40 chunks.
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, GetParam().type % 2 ? 2000 : 40), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(320, 240)), 0);
  ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
  ASSERT_EQ(driver.WriteAll(blocks), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.Close(), 0);

  const Bytes file = ReadFile(path);
  const RiffTree tree = WalkRiff(file);
  ASSERT_TRUE(tree.ok);
  ASSERT_GT(tree.riffs.size(), 4u);
  uint64_t end = 0;
  for (const RiffNode& riff : tree.riffs) {
    EXPECT_EQ(riff.position, end);
    EXPECT_EQ(CodeText(riff.list_type), riff.position == 0 ? "AVI " : "AVIX");
    end = riff.position + 8 + riff.size;
  }
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(tree.riffs.front().Find("idx1") != nullptr, GetParam().idx1);

  const IndexCheck check = CheckIndexes(file);
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();
  EXPECT_EQ(check.odml_entries, GetParam().odml ? blocks.size() : 0u);
  EXPECT_EQ(check.idx1_entries > 0, GetParam().idx1);
  // Without an OpenDML index ffmpeg reads the AVIX segments in order; with one it follows the index.
  EXPECT_EQ(ProbePackets(path).size(), blocks.size());
}

INSTANTIATE_TEST_SUITE_P(Avi2, IndexTypes,
                         ::testing::Values(IndexTypeCase{0, true, false}, IndexTypeCase{1, false, true},
                                           IndexTypeCase{2, false, true}, IndexTypeCase{3, true, true},
                                           IndexTypeCase{4, true, true}),
                         [](const auto& param) { return "Type" + std::to_string(param.param.type); });

constexpr int32_t kIndexShortfall = int32_t(0x40000004u);

// The entries of the standard index in the 'strl' of stream `number`.
uint32_t StrlIndexEntries(const Bytes& file, size_t number) {
  const RiffTree tree = WalkRiff(file);
  const auto strls = tree.riffs.at(0).Find("hdrl")->All("strl");
  const RiffNode* indx = strls.at(number)->Find("indx");
  return indx == nullptr ? 0 : LoadLe<uint32_t>(indx->Data(file).data() + 4);
}

TEST(Avi2Write, ChunksBeyondTheRoomOfTheStrlIndexAreKeptAndWarnedOfOnce) {
  for (const uint32_t type : {1u, 3u}) {
    TempDir dir;
    const std::string path = dir.Path("room.avi");
    ModuleDriver driver(Avi2WriteModuleDescriptor());
    ASSERT_EQ(driver.CreateOnFile(path), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, type), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, 3), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
    ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
    std::vector<int32_t> results;
    for (int i = 0; i < 5; ++i) {
      results.push_back(driver.Write({BlockType::kVideo, 0, Noise(100, i)}));
      results.push_back(driver.Write({BlockType::kAudio, 0, Noise(60, 100 + i)}));
    }
    // The fourth video chunk is the first that its index has no room for; the warning is not repeated for the
    // fourth audio chunk, nor for the fifth of either.
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, kIndexShortfall, 0, 0, 0})) << type;
    ASSERT_EQ(driver.FinishTitle(), 0);
    ASSERT_EQ(driver.Close(), 0);

    const Bytes file = ReadFile(path);
    const IndexCheck check = CheckIndexes(file);
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    EXPECT_EQ(StrlIndexEntries(file, 0), 3u);
    EXPECT_EQ(StrlIndexEntries(file, 1), 3u);
    EXPECT_EQ(check.idx1_entries, type == 3 ? 10u : 0u);
    // Every chunk is in 'movi'; ffmpeg trusts an OpenDML index over the idx1 and hands out only the chunks it lists.
    const RiffTree tree = WalkRiff(file);
    EXPECT_EQ(tree.riffs.at(0).Find("movi")->children.size(), 10u);
    EXPECT_EQ(ProbePackets(path).size(), 6u) << type;
    // Our reader walks the movi list and hands out all of them.
    AviReadDriver reader;
    ASSERT_GE(reader.Open(path), 0);
    ASSERT_GE(reader.Select(0), 0);
    EXPECT_EQ(reader.ReadAll().size(), 10u) << type;
  }
}

// One big video frame, written again and again through a stream that keeps only the headers and indexes.
const Block& BigFrame() {
  static const Block frame{BlockType::kVideo, 0, Noise(1 << 20)};
  return frame;
}

TEST(Avi1Write, RefusesTheBlockThatWouldPassFourGiBAndStillFinishesAValidFile) {
  HostOutput host;
  host.keep_below = 1 << 16;
  ModuleDriver driver(Avi1WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(1920, 1080)), 0);
  uint32_t written = 0;
  int32_t result = 0;
  while ((result = driver.Write(BigFrame())) == 0) ++written;
  EXPECT_EQ(result, -5);
  EXPECT_EQ(written, 4095u);
  ASSERT_EQ(driver.FinishTitle(), 0);
  const Bytes& head = host.bytes();
  EXPECT_EQ(CodeText(LoadLe<uint32_t>(head.data())), "RIFF");
  EXPECT_EQ(LoadLe<uint32_t>(head.data() + 4) + 8ull, host.end());
  EXPECT_LT(host.end(), k4GiB + 8);
  // avih total frames
  EXPECT_EQ(LoadLe<uint32_t>(head.data() + 32 + 16), written);
  // The idx1 at the end lists every chunk.
  const uint64_t idx1_at = host.end() - 8 - 16ull * written;
  const std::optional<Bytes> idx1_header = host.At(idx1_at, 8);
  ASSERT_TRUE(idx1_header);
  EXPECT_EQ(CodeText(LoadLe<uint32_t>(idx1_header->data())), "idx1");
  EXPECT_EQ(LoadLe<uint32_t>(idx1_header->data() + 4), 16 * written);
}

// The chunk headers that the entries of a standard index (its header and entries, after the chunk header) name.
void CheckStdIndexEntries(const HostOutput& host, const Bytes& index, uint64_t* chunks) {
  const uint32_t count = LoadLe<uint32_t>(index.data() + 4);
  const uint64_t base = LoadLe<uint64_t>(index.data() + 12);
  for (uint32_t c = 0; c < count; ++c, ++*chunks) {
    const uint64_t data_at = base + LoadLe<uint32_t>(index.data() + 24 + 8 * c);
    const std::optional<Bytes> chunk = host.At(data_at - 8, 8);
    ASSERT_TRUE(chunk) << data_at;
    ASSERT_EQ(CodeText(LoadLe<uint32_t>(chunk->data())), "00dc");
    ASSERT_EQ(LoadLe<uint32_t>(chunk->data() + 4), 1u << 20);
  }
}

class PastFourGiB : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PastFourGiB, SegmentsAndIndexesStayExact) {
  const uint32_t type = GetParam();
  const bool strl_index = type == 1 || type == 3;
  HostOutput host;
  host.keep_below = 1 << 20;
  ModuleDriver driver(Avi2WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, type), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, strl_index ? 5000 : 1000), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(1920, 1080)), 0);
  // 4.3 GiB. A standard index in the 'strl' measures every offset from the first movi list, so it leaves out
  // the chunks beyond 32 bits of them and warns of the first.
  std::vector<uint32_t> warned_at;
  uint32_t frames = 0;
  for (; frames < 4400; ++frames) {
    const int32_t result = driver.Write(BigFrame());
    if (result == kIndexShortfall)
      warned_at.push_back(frames);
    else
      ASSERT_EQ(result, 0) << frames;
  }
  EXPECT_EQ(warned_at, strl_index ? std::vector<uint32_t>{4096} : std::vector<uint32_t>{});
  ASSERT_EQ(driver.FinishTitle(), 0);
  EXPECT_GT(host.end(), k4GiB);

  // The RIFFs chain from 0 to the end: 1 GiB first, then 2 GiB segments.
  uint64_t at = 0;
  int riffs = 0;
  while (at < host.end()) {
    const std::optional<Bytes> header = host.At(at, 12);
    ASSERT_TRUE(header) << at;
    EXPECT_EQ(CodeText(LoadLe<uint32_t>(header->data() + 8)), riffs == 0 ? "AVI " : "AVIX");
    at += 8 + LoadLe<uint32_t>(header->data() + 4);
    ++riffs;
  }
  EXPECT_EQ(at, host.end());
  EXPECT_EQ(riffs, 3);

  // Every index entry leads to its chunk.
  const Bytes& head = host.bytes();
  size_t indx_at = 0;
  for (size_t i = 0; i + 4 < 4096 && indx_at == 0; ++i)
    if (CodeText(LoadLe<uint32_t>(head.data() + i)) == "indx") indx_at = i;
  if (type == 0) {
    EXPECT_EQ(indx_at, 0u);
    return;
  }
  ASSERT_GT(indx_at, 0u);
  uint64_t chunks = 0;
  if (strl_index) {
    CheckStdIndexEntries(host, Bytes(head.begin() + indx_at + 8, head.end()), &chunks);
    EXPECT_EQ(chunks, 4096u);
    return;
  }
  const uint32_t used = LoadLe<uint32_t>(head.data() + indx_at + 12);
  uint64_t ticks = 0;
  bool past_4gib = false;
  for (uint32_t e = 0; e < used; ++e) {
    const uint8_t* entry = head.data() + indx_at + 32 + 16 * e;
    const uint64_t position = LoadLe<uint64_t>(entry);
    past_4gib |= position > k4GiB;
    ticks += LoadLe<uint32_t>(entry + 12);
    const std::optional<Bytes> ix = host.At(position, LoadLe<uint32_t>(entry + 8));
    ASSERT_TRUE(ix) << position;
    ASSERT_EQ(CodeText(LoadLe<uint32_t>(ix->data())), "ix00");
    CheckStdIndexEntries(host, Bytes(ix->begin() + 8, ix->end()), &chunks);
  }
  EXPECT_TRUE(past_4gib);
  EXPECT_EQ(chunks, frames);
  EXPECT_EQ(ticks, frames);
}

INSTANTIATE_TEST_SUITE_P(Avi2, PastFourGiB, ::testing::Values(0u, 1u, 2u, 3u, 4u),
                         [](const auto& param) { return "Type" + std::to_string(param.param); });

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// Audio and subtitles arrive without flags; players seek on them only when their chunks are indexed as key frames.
TEST(Avi2Write, IndexesAudioAndSubtitleChunksAsKeyAndVideoAsFlagged) {
  for (const uint32_t type : {0u, 2u}) {
    HostOutput host;
    ModuleDriver driver(Avi2WriteModuleDescriptor());
    ASSERT_EQ(driver.CreateOnHost(host), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, type), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
    ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
    ASSERT_EQ(driver.AddSubtitle(BitmapSubtitles()), 0);
    ASSERT_EQ(driver.WriteAll({{BlockType::kVideo, 0, Noise(50), kBlockKeyFrame},
                               {BlockType::kVideo, 0, Noise(50), 0},
                               {BlockType::kAudio, 0, Noise(50), 0},
                               {BlockType::kSubtitle, 0, Noise(50), 0}}),
              0);
    ASSERT_EQ(driver.FinishTitle(), 0);
    const Bytes& file = host.bytes();
    const RiffTree tree = WalkRiff(file);
    ASSERT_TRUE(tree.ok);
    std::vector<bool> keys;
    if (type == 0) {
      const ByteView idx1 = tree.riffs.at(0).Find("idx1")->Data(file);
      for (size_t i = 0; i < idx1.size(); i += 16) keys.push_back(LoadLe<uint32_t>(idx1.data() + i + 4) & 0x10);
    } else {
      // Standard index chunks in movi list video, then audio, then subtitles.
      for (const char* code : {"ix00", "ix01", "ix02"}) {
        const RiffNode* ix = tree.riffs.at(0).Find("movi")->Find(code);
        ASSERT_NE(ix, nullptr) << code;
        const ByteView data = ix->Data(file);
        for (uint32_t e = 0; e < LoadLe<uint32_t>(data.data() + 4); ++e)
          keys.push_back(!(LoadLe<uint32_t>(data.data() + 28 + 8 * e) & 0x80000000u));
      }
    }
    EXPECT_EQ(keys, (std::vector<bool>{true, false, true, true})) << type;
  }
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// The data chunks ('00dc', '01wb') of the first movi list.
std::vector<const RiffNode*> FirstMoviData(const RiffTree& tree) {
  std::vector<const RiffNode*> chunks;
  for (const RiffNode& child : tree.riffs.at(0).Find("movi")->children)
    if (CodeText(child.code).substr(0, 2) != "ix") chunks.push_back(&child);
  return chunks;
}

Bytes WriteSegmented(uint32_t type, uint32_t riff_size, const std::vector<Block>& blocks) {
  HostOutput host;
  ModuleDriver driver(Avi2WriteModuleDescriptor());
  EXPECT_EQ(driver.CreateOnHost(host), 0);
  EXPECT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, type), 0);
  EXPECT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, 100000), 0);
  EXPECT_EQ(driver.SetU32(QVA_QID_SET_AVI_RIFF_SIZE, riff_size), 0);
  EXPECT_EQ(driver.AddTitle(), 0);
  EXPECT_EQ(driver.AddVideo(Mpeg4Video(320, 240)), 0);
  EXPECT_EQ(driver.AddAudio(OpaqueAudio()), 0);
  EXPECT_EQ(driver.WriteAll(blocks), 0);
  EXPECT_EQ(driver.FinishTitle(), 0);
  return host.bytes();
}

// The first RIFF ends before the block whose pending size reaches the RIFF size setting: the write position, 16
// bytes per block already in the segment, the block's data and 8 bytes per standard-index entry held (type 2: one
// per chunk so far, as no index is written out within the segment; type 0: none).
TEST(Avi2Write, TheFirstRiffEndsAtTheBlockWhosePendingSizeReachesItsLimit) {
  const std::vector<Block> blocks = SyntheticTitle(120);
  for (const uint32_t type : {0u, 2u}) {
    const RiffTree whole = WalkRiff(WriteSegmented(type, 0x40000000, blocks));
    ASSERT_TRUE(whole.ok);
    const std::vector<const RiffNode*> chunks = FirstMoviData(whole);
    ASSERT_EQ(chunks.size(), blocks.size());
    const uint64_t per_block = type == 2 ? 16 + 8 : 16;
    const auto pending = [&](size_t k) { return chunks[k]->position + per_block * k + chunks[k]->size; };
    for (const size_t last : {size_t(60), size_t(101)}) {
      // The limit just above block `last`'s pending size: it still fits, the next block begins a RIFF 'AVIX'.
      const RiffTree split = WalkRiff(WriteSegmented(type, uint32_t(pending(last) + 1), blocks));
      ASSERT_TRUE(split.ok);
      ASSERT_GE(split.riffs.size(), 2u);
      EXPECT_EQ(CodeText(split.riffs[1].list_type), "AVIX");
      EXPECT_EQ(FirstMoviData(split).size(), last + 1) << "type " << type;
    }
  }
}

// Index type 2 with room for 2 entries: video, video, then three audio chunks. Each flush writes the video's
// standard index, also when it holds no entry, and those audio indexes that hold entries.
TEST(Avi2Write, EveryFlushWritesTheVideoStandardIndexAlsoWhenEmpty) {
  TempDir dir;
  const std::string path = dir.Path("flush.avi");
  ModuleDriver driver(Avi2WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnFile(path), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, 2), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
  ASSERT_EQ(driver.WriteAll({{BlockType::kVideo, 0, Noise(100, 1)},
                             {BlockType::kVideo, 0, Noise(100, 2)},
                             {BlockType::kAudio, 0, Noise(60, 3)},
                             {BlockType::kAudio, 0, Noise(60, 4)},
                             {BlockType::kAudio, 0, Noise(60, 5)}}),
            0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.Close(), 0);
  const Bytes file = ReadFile(path);
  const RiffTree tree = WalkRiff(file);
  ASSERT_TRUE(tree.ok);
  std::vector<std::string> movi;
  for (const RiffNode& child : tree.riffs.at(0).Find("movi")->children)
    movi.push_back(CodeText(child.code) + "/" + std::to_string(child.size));
  EXPECT_EQ(movi, (std::vector<std::string>{"00dc/100", "00dc/100", "ix00/40", "01wb/60", "01wb/60", "ix00/24",
                                            "ix01/40", "01wb/60", "ix00/24", "ix01/32"}));
  const IndexCheck check = CheckIndexes(file);
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();
  EXPECT_EQ(check.odml_entries, 5u);
  // The video's super index lists all three, with the durations of their chunks.
  const ByteView indx = tree.riffs[0].Find("hdrl")->All("strl").at(0)->Find("indx")->Data(file);
  ASSERT_EQ(LoadLe<uint32_t>(indx.data() + 4), 3u);
  std::vector<uint32_t> durations;
  for (int e = 0; e < 3; ++e) durations.push_back(LoadLe<uint32_t>(indx.data() + 24 + 16 * e + 12));
  EXPECT_EQ(durations, (std::vector<uint32_t>{2, 0, 0}));
  EXPECT_EQ(ProbePackets(path).size(), 5u);
}

// Settings are taken as given. An index type outside 0 to 4 writes no index; 0 standard-index entries keep no
// standard index in 'movi'; 0 super-index entries list no index chunk, so the first block warns.
TEST(Avi2Write, SettingsOutsideTheirUsualRangeAreTakenAsGiven) {
  struct SettingCase {
    uint32_t type;
    uint32_t std_entries;
    uint32_t super_entries;
    bool idx1;
    size_t indx_size;  // of the 'strl' index chunk, 0 without one
    size_t ix_chunks;
    int32_t first_result;
  };
  for (const SettingCase c : {SettingCase{7, 16380, 256, false, 0, 0, 0}, SettingCase{2, 0, 256, false, 4128 - 8, 0, 0},
                              SettingCase{4, 16380, 0, true, 24, 2, kIndexShortfall}}) {
    TempDir dir;
    const std::string path = dir.Path("settings.avi");
    ModuleDriver driver(Avi2WriteModuleDescriptor());
    ASSERT_EQ(driver.CreateOnFile(path), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, c.type), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, c.std_entries), 0);
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES, c.super_entries), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
    ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
    EXPECT_EQ(driver.Write({BlockType::kVideo, 0, Noise(100, 1)}), c.first_result) << c.type;
    ASSERT_EQ(driver.WriteAll({{BlockType::kAudio, 0, Noise(60, 2)}, {BlockType::kVideo, 0, Noise(100, 3)}}), 0);
    ASSERT_EQ(driver.FinishTitle(), 0);
    ASSERT_EQ(driver.Close(), 0);

    const Bytes file = ReadFile(path);
    const RiffTree tree = WalkRiff(file);
    ASSERT_TRUE(tree.ok);
    EXPECT_EQ(tree.riffs.at(0).Find("idx1") != nullptr, c.idx1) << c.type;
    const RiffNode* indx = tree.riffs[0].Find("hdrl")->All("strl").at(0)->Find("indx");
    EXPECT_EQ(indx == nullptr ? 0 : indx->size, c.indx_size) << c.type;
    if (indx != nullptr) {
      EXPECT_EQ(LoadLe<uint32_t>(indx->Data(file).data() + 4), 0u);  // no entries in use
    }
    size_t ix = 0;
    for (const RiffNode& child : tree.riffs[0].Find("movi")->children) ix += CodeText(child.code).starts_with("ix");
    EXPECT_EQ(ix, c.ix_chunks) << c.type;
    EXPECT_EQ(ProbePackets(path).size(), 3u) << c.type;
  }
  // Index room that no header can hold fails the first block, before anything is written for it.
  HostOutput host;
  ModuleDriver driver(Avi2WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  ASSERT_EQ(driver.SetU32(QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES, 1u << 28), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  EXPECT_EQ(driver.Write({BlockType::kVideo, 0, Noise(100)}), -1);
  EXPECT_EQ(host.end(), 0u);
}

}  // namespace
}  // namespace qva::test

// Later titles, the menu RIFF with its sections, the metadata RIFF, and failing outputs.
#include <gtest/gtest.h>

#include "avi/menu/menu_riff.h"
#include "avi/write/avi_write_modules.h"
#include "avi/write/avi_writer.h"
#include "container/query_ids.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

class AviOutputs : public ::testing::TestWithParam<const ModuleDescriptor*> {};

std::vector<Block> FewBlocks(int count, bool with_audio) {
  std::vector<Block> blocks;
  for (int i = 0; i < count; ++i) {
    blocks.push_back({BlockType::kVideo, 0, Noise(501 + i, i), i == 0 ? kBlockKeyFrame : 0u});
    if (with_audio) blocks.push_back({BlockType::kAudio, 0, Noise(384, 100 + i)});
  }
  return blocks;
}

int32_t SetMeta(ModuleDriver& driver, ByteView first, ByteView second) {
  avi::AviMetadataBlocks blocks{.first = first.data(),
                                .first_size = uint32_t(first.size()),
                                .second = second.data(),
                                .second_size = uint32_t(second.size())};
  QueryValue value{.type = 11, .size = sizeof blocks};
  value.data.pointer = &blocks;
  return driver.table().SetInfo(driver.handle(), QVA_QID_METADATA_BITSTREAM, &value, 0, nullptr);
}

uint64_t GetU64(ModuleDriver& driver, uint32_t qid) {
  QueryValue value{};
  EXPECT_EQ(driver.table().GetInfo(driver.handle(), qid, &value, 0), 0);
  return value.data.u64;
}

TEST_P(AviOutputs, LaterTitlesMenuAndMetadataRiffsHaveTrueSizes) {
  TempDir dir;
  const std::string path = dir.Path("titles.avi");
  ModuleDriver driver(GetParam());
  ASSERT_EQ(driver.CreateOnFile(path), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  ASSERT_EQ(driver.AddAudio(OpaqueAudio()), 0);
  const std::vector<Block> first = FewBlocks(20, true);
  ASSERT_EQ(driver.WriteAll(first), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);

  // A second title, and a third without any block.
  ASSERT_EQ(driver.AddTitle(), 0);
  const uint64_t second_at = GetU64(driver, QVA_QID_CONTAINER_TITLE_RIFF_OFFSET);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  ASSERT_EQ(driver.WriteAll(FewBlocks(7, false)), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);

  // A menu of odd size (one chunk without its pad byte) with one section, then the metadata.
  Bytes menu;
  AppendLe<uint32_t>(menu, FourCc("MENU"));
  AppendLe<uint32_t>(menu, 93);
  Append(menu, Noise(93, 5));
  ASSERT_EQ(driver.table().AddMenu(driver.handle(), uint32_t(menu.size()), menu.data()), 0);
  ASSERT_EQ(driver.table().AddMenuMedia(driver.handle()), 0);
  int32_t index = -1;
  const VideoStreamFormat still = Mpeg4Video(64, 64);
  ASSERT_EQ(driver.table().AddMenuMediaStream(driver.handle(), int32_t(BlockType::kVideo), &still, &index), 0);
  for (const Block& block : FewBlocks(3, false)) {
    ContainerBlock record{.data = const_cast<uint8_t*>(block.data.data()), .size = uint32_t(block.data.size())};
    ASSERT_EQ(driver.table().WriteNextMenuMediaBlock(driver.handle(), int32_t(BlockType::kVideo), 0, &record), 0);
  }
  ASSERT_EQ(driver.table().FinishMenuMedia(driver.handle()), 0);
  EXPECT_EQ(GetU64(driver, QVA_QID_METADATA_OFFSET), 0u);
  ASSERT_EQ(SetMeta(driver, Noise(301, 1), Noise(40, 2)), 0);
  const uint64_t meta_at = GetU64(driver, QVA_QID_METADATA_OFFSET);
  EXPECT_GT(meta_at, 0u);
  // Replaced in place by a shorter one; zeros fill up to the old end.
  ASSERT_EQ(SetMeta(driver, Noise(11, 3), Noise(6, 4)), 0);
  EXPECT_EQ(GetU64(driver, QVA_QID_METADATA_OFFSET), meta_at);
  ASSERT_EQ(driver.Close(), 0);

  const Bytes file = ReadFile(path);
  const RiffTree tree = WalkRiff(file);
  ASSERT_TRUE(tree.ok);
  std::vector<std::string> kinds;
  uint64_t end = 0;
  for (const RiffNode& riff : tree.riffs) {
    if (riff.code == 0) continue;  // the zero fill behind the shorter RIFF 'META'
    EXPECT_EQ(riff.position, end) << CodeText(riff.list_type);
    kinds.push_back(CodeText(riff.list_type));
    end = riff.position + 8 + riff.size;
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"AVI ", "AVI ", "AVI ", "MENU", "META"}));
  EXPECT_EQ(tree.riffs[1].position, second_at);

  // The second title names its chunks type first and indexes them in '1idx' (AVI 2.0: in its OpenDML index).
  const RiffNode& second = tree.riffs[1];
  EXPECT_EQ(second.Find("1idx") != nullptr, GetParam() == Avi1WriteModuleDescriptor());
  EXPECT_EQ(second.Find("idx1"), nullptr);
  EXPECT_EQ(CodeText(second.Find("movi")->children.at(0).code), "dc00");
  const IndexCheck check = CheckIndexes(file, second.position);
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();
  EXPECT_EQ(check.idx1_entries + check.odml_entries, 7u);
  // The blockless title has a header and an empty movi list.
  ASSERT_NE(tree.riffs[2].Find("movi"), nullptr);
  EXPECT_TRUE(tree.riffs[2].Find("movi")->children.empty());

  // The menu bytes, then the section, inside LIST 'QVNU'.
  const RiffNode* qvnu = tree.riffs[3].Find("QVNU");
  ASSERT_NE(qvnu, nullptr);
  EXPECT_EQ(Bytes(file.begin() + qvnu->position + 12, file.begin() + qvnu->position + 12 + 101), menu);
  const uint64_t section_at = qvnu->position + 12 + 102;
  const RiffTree inside = WalkRiff(Bytes(file.begin() + section_at, file.begin() + qvnu->position + 8 + qvnu->size));
  ASSERT_TRUE(inside.ok);
  ASSERT_EQ(inside.riffs.size(), 1u);
  EXPECT_EQ(CodeText(inside.riffs[0].code), "MRIF");
  EXPECT_NE(inside.riffs[0].Find("1idx"), nullptr);
  EXPECT_EQ(inside.riffs[0].Find("INFO"), nullptr);

  const RiffNode& meta = tree.riffs[4];
  EXPECT_EQ(meta.position, meta_at);
  EXPECT_EQ(meta.Find("QVTA")->Find("QVGR")->size, 11u);
  EXPECT_EQ(meta.Find("QVTA")->Find("QVND")->size, 6u);

  // The first title still plays.
  EXPECT_EQ(ProbePackets(path).size(), first.size());
}

TEST_P(AviOutputs, MenuAndMetadataPlacementRules) {
  HostOutput host;
  ModuleDriver driver(GetParam());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  // The patch rewrites the menu's first chunk header.
  QueryValue patch{.type = 11, .size = 8};
  uint8_t bytes[12] = {'W', 'M', 'E', 'N', 2, 0, 0, 0, 0, 0, 0, 0};
  patch.data.pointer = bytes;
  EXPECT_EQ(driver.table().SetInfo(driver.handle(), avi::kQidPatchMenuData, &patch, 0, nullptr), -2);  // no menu
  EXPECT_EQ(driver.table().AddMenuMedia(driver.handle()), -1);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  // Inside an open title the metadata would be written over.
  EXPECT_EQ(SetMeta(driver, Noise(10), Noise(10)), -1);
  ASSERT_EQ(driver.WriteAll(FewBlocks(2, false)), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  const Bytes menu = {'M', 'E', 'N', 'U', 2, 0, 0, 0, 0xAA, 0xAA};
  ASSERT_EQ(driver.table().AddMenu(driver.handle(), uint32_t(menu.size()), menu.data()), 0);
  EXPECT_EQ(driver.table().SetInfo(driver.handle(), avi::kQidPatchMenuData, &patch, 0, nullptr), 0);
  patch.size = 12;  // beyond the menu bytes
  EXPECT_EQ(driver.table().SetInfo(driver.handle(), avi::kQidPatchMenuData, &patch, 0, nullptr), -2);
  // A host stream is not read back: each RIFF 'META' goes to the end, and none is reported.
  ASSERT_EQ(SetMeta(driver, Noise(10), Noise(10)), 0);
  EXPECT_EQ(GetU64(driver, QVA_QID_METADATA_OFFSET), 0u);
  // A title added after them starts at the end of the output.
  ASSERT_EQ(driver.AddTitle(), 0);
  EXPECT_EQ(GetU64(driver, QVA_QID_CONTAINER_TITLE_RIFF_OFFSET), host.end());
  ASSERT_EQ(driver.Close(), 0);

  const RiffTree tree = WalkRiff(host.bytes());
  ASSERT_TRUE(tree.ok);
  ASSERT_EQ(tree.riffs.size(), 3u);
  const RiffNode& menu_riff = tree.riffs[1];
  EXPECT_EQ(CodeText(menu_riff.list_type), "MENU");
  EXPECT_EQ(menu_riff.size, 4u + 12 + 10);  // true at once, without any section
  EXPECT_EQ(CodeText(menu_riff.Find("QVNU")->children.at(0).code), "WMEN");
}

TEST_P(AviOutputs, EveryFailedOrShortWriteFailsTheCall) {
  // A stream that stops taking bytes partway through the blocks.
  for (const uint64_t capacity : {uint64_t{100}, uint64_t{5000}, uint64_t{9000}}) {
    HostOutput host;
    host.capacity = capacity;
    ModuleDriver driver(GetParam());
    ASSERT_EQ(driver.CreateOnHost(host), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
    const int32_t written = driver.WriteAll(FewBlocks(20, false));
    const int32_t finished = driver.FinishTitle();
    EXPECT_EQ(written == 0 ? finished : written, -5) << capacity;
    EXPECT_NE(finished, 0) << capacity;
  }
  // A stream that refuses the seek back for the final header.
  HostOutput host;
  ModuleDriver driver(GetParam());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  ASSERT_EQ(driver.WriteAll(FewBlocks(3, false)), 0);
  host.refuse_seeks = true;
  EXPECT_EQ(driver.FinishTitle(), -7);
  // A full disk, which refuses every write (ENOSPC): the blocks are gathered in memory, so the first call that hands
  // bytes to the file, FinishTitle, fails with the file layer's -1, and so does Close, which writes nothing more.
  {
    ModuleDriver full(GetParam());
    ASSERT_EQ(full.CreateOnFile("/dev/full"), 0);
    ASSERT_EQ(full.AddTitle(), 0);
    ASSERT_EQ(full.AddVideo(Mpeg4Video(64, 64)), 0);
    EXPECT_EQ(full.WriteAll(FewBlocks(20, false)), 0);
    EXPECT_EQ(full.FinishTitle(), -1);
    EXPECT_EQ(full.Close(), -1);
  }
  // A file that cannot be created.
  ModuleDriver nowhere(GetParam());
  EXPECT_NE(nowhere.CreateOnFile("/nonexistent-folder/out.avi"), 0);
  EXPECT_EQ(nowhere.handle(), nullptr);
}

TEST_P(AviOutputs, ReplacesTheMetadataOfAFinishedFile) {
  TempDir dir;
  const std::string path = dir.Path("meta.avi");
  {
    ModuleDriver driver(GetParam());
    ASSERT_EQ(driver.CreateOnFile(path), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
    ASSERT_EQ(driver.WriteAll(FewBlocks(4, false)), 0);
    ASSERT_EQ(driver.FinishTitle(), 0);
    ASSERT_EQ(SetMeta(driver, Noise(200, 1), Noise(30, 2)), 0);
    ASSERT_EQ(driver.Close(), 0);
  }
  const Bytes before = ReadFile(path);
  ModuleDriver driver(GetParam());
  ASSERT_EQ(driver.OpenReadWrite(path), 0);
  const uint64_t meta_at = GetU64(driver, QVA_QID_METADATA_OFFSET);
  ASSERT_GT(meta_at, 0u);
  ASSERT_EQ(SetMeta(driver, Noise(20, 3), Noise(4, 4)), 0);
  ASSERT_EQ(driver.Close(), 0);
  const Bytes after = ReadFile(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + meta_at, after.begin()));
  const RiffTree tree = WalkRiff(after);
  ASSERT_TRUE(tree.ok);
  ASSERT_EQ(tree.riffs.at(1).position, meta_at);
  EXPECT_EQ(tree.riffs[1].Find("QVTA")->Find("QVGR")->size, 20u);
  // The shorter RIFF is followed by zero bytes up to the old end.
  const uint64_t meta_end = meta_at + 8 + tree.riffs[1].size;
  EXPECT_TRUE(std::all_of(after.begin() + meta_end, after.end(), [](uint8_t byte) { return byte == 0; }));

  // Its own zero fill does not keep a third, longer one from the same place.
  ModuleDriver again(GetParam());
  ASSERT_EQ(again.OpenReadWrite(path), 0);
  EXPECT_EQ(GetU64(again, QVA_QID_METADATA_OFFSET), meta_at);
  ASSERT_EQ(SetMeta(again, Noise(300, 5), Noise(6, 6)), 0);
  ASSERT_EQ(again.Close(), 0);
  const Bytes third = ReadFile(path);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + meta_at, third.begin()));
  const RiffTree third_tree = WalkRiff(third);
  ASSERT_TRUE(third_tree.ok);
  ASSERT_EQ(third_tree.riffs.size(), 2u);
  EXPECT_EQ(third_tree.riffs[1].position, meta_at);
  EXPECT_EQ(third_tree.riffs[1].Find("QVTA")->Find("QVGR")->size, 300u);
  EXPECT_EQ(third.size(), meta_at + 8 + third_tree.riffs[1].size);
}

INSTANTIATE_TEST_SUITE_P(Modules, AviOutputs,
                         ::testing::Values(Avi1WriteModuleDescriptor(), Avi2WriteModuleDescriptor()),
                         [](const auto& param) {
                           return param.param == Avi1WriteModuleDescriptor() ? "Avi1" : "Avi2";
                         });

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// A header that ends 2 bytes before a multiple of 2048 leaves no room for a JUNK chunk there: the movi list then
// starts 2048 bytes later, still aligned. One video stream and five audio streams whose configurations fill the
// header to 2046 bytes: 494 + 5 × 116 + 4 × 194 + 196.
TEST(Avi1Write, HeaderEndingJustBeforeAlignmentStillGetsAJunkChunk) {
  HostOutput host;
  ModuleDriver driver(Avi1WriteModuleDescriptor());
  ASSERT_EQ(driver.CreateOnHost(host), 0);
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(64, 64)), 0);
  for (int i = 0; i < 5; ++i) {
    AudioStreamFormat audio = OpaqueAudio();
    audio.extra_size = i < 4 ? 194 : 196;
    ASSERT_EQ(driver.AddAudio(audio), 0);
  }
  ASSERT_EQ(driver.Write({BlockType::kVideo, 0, Noise(100)}), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.Close(), 0);
  const RiffTree tree = WalkRiff(host.bytes());
  ASSERT_TRUE(tree.ok);
  const RiffNode& riff = tree.riffs.at(0);
  const RiffNode* hdrl = riff.Find("hdrl");
  ASSERT_NE(hdrl, nullptr);
  EXPECT_EQ(hdrl->position + 8 + hdrl->size, 2046u);
  const RiffNode* junk = riff.Find("JUNK");
  ASSERT_NE(junk, nullptr);
  EXPECT_EQ(junk->position, 2046u);
  EXPECT_EQ(riff.Find("movi")->position, 4096u);
}

}  // namespace
}  // namespace qva::test

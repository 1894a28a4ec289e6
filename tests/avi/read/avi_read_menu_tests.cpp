// A two-title file with a menu and a menu-media section, written through our writer's menu operations: the reader
// lists both titles from the menu, reads each, counts menus, buttons and chapters, and reads the section.
#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva::test {
namespace {

constexpr int32_t kVideo = 2;

void Chunk(Bytes& out, std::string_view code, const Bytes& data) {
  AppendLe<uint32_t>(out, FourCc(code));
  AppendLe<uint32_t>(out, uint32_t(data.size()));
  Append(out, data);
  if (data.size() % 2) out.push_back(0);
}

Bytes Meds(uint32_t word, uint64_t position) {
  Bytes data;
  AppendLe<uint32_t>(data, word);
  AppendLe<uint32_t>(data, 0);
  AppendLe<uint64_t>(data, position);
  return data;
}

// A menu set of version 1: one menu with one button, two titles (the first with two chapters), one section.
Bytes MenuBytes(uint64_t second_title, uint64_t section) {
  Bytes titles;
  AppendLe<uint32_t>(titles, FourCc("MDIA"));
  for (uint32_t t = 0; t < 2; ++t) {
    Bytes titl(32, 0);
    StoreLe<uint32_t>(titl.data(), 100 + t);
    Chunk(titl, "MEDS", Meds(t, t == 0 ? 0 : second_title));
    if (t == 0) {
      Chunk(titl, "CHAP", Bytes(8, 0));
      Chunk(titl, "CHAP", Bytes(8, 0));
    }
    Chunk(titles, "TITL", titl);
  }
  Bytes mntk;
  AppendLe<uint32_t>(mntk, FourCc("MNTK"));
  Chunk(mntk, "MEDS", Meds(7, section));
  Chunk(titles, "MNTK", mntk);

  Bytes wmen(16, 0);
  AppendLe<uint32_t>(wmen, 0xFFFFFFFF);
  AppendLe<uint32_t>(wmen, 0xFFFFFFFF);
  AppendLe<uint32_t>(wmen, 0);  // name length
  AppendLe<uint32_t>(wmen, 0);  // text length and two zero bytes
  Bytes bmen(24, 0);
  AppendLe<uint32_t>(bmen, 0xFFFFFFFF);
  AppendLe<uint32_t>(bmen, 0);
  Chunk(wmen, "BMEN", bmen);

  Bytes set(8, 0);
  set.insert(set.end(), 3, 0);
  AppendLe<uint32_t>(set, 1);  // version
  AppendLe<uint32_t>(set, 0);
  AppendLe<uint32_t>(set, 0);
  AppendLe<uint32_t>(set, 0);  // name length
  Chunk(set, "MDIA", titles);
  Chunk(set, "WMEN", wmen);
  Bytes menu;
  Chunk(menu, "MENU", set);
  return menu;
}

struct MenuFile {
  uint64_t second_title = 0;
  uint64_t menu_riff = 0;
};

MenuFile WriteMenuFile(const std::string& path, uint64_t second_title, uint64_t section) {
  ModuleDriver writer(Avi1WriteModuleDescriptor());
  MenuFile file;
  EXPECT_EQ(writer.CreateOnFile(path), 0);
  for (size_t t = 0; t < 2; ++t) {
    EXPECT_EQ(writer.AddTitle(), 0);
    if (t == 1) {
      QueryValue value;
      EXPECT_EQ(writer.table().GetInfo(writer.handle(), QVA_QID_CONTAINER_TITLE_RIFF_OFFSET, &value, 0), 0);
      file.second_title = value.data.u64;
    }
    EXPECT_EQ(writer.AddVideo(Mpeg4Video(64, 64)), 0);
    std::vector<Block> blocks;
    for (size_t i = 0; i < 10 + 5 * t; ++i) blocks.push_back({BlockType::kVideo, 0, Noise(300 + i, uint32_t(i))});
    EXPECT_EQ(writer.WriteAll(blocks), 0);
    EXPECT_EQ(writer.FinishTitle(), 0);
  }
  const Bytes menu = MenuBytes(second_title, section);
  EXPECT_EQ(writer.table().AddMenu(writer.handle(), uint32_t(menu.size()), menu.data()), 0);
  EXPECT_EQ(writer.table().AddMenuMedia(writer.handle()), 0);
  int32_t index = -1;
  const VideoStreamFormat still = Mpeg4Video(64, 64);
  EXPECT_EQ(writer.table().AddMenuMediaStream(writer.handle(), kVideo, &still, &index), 0);
  for (size_t i = 0; i < 3; ++i) {
    Bytes data = Noise(100 + i, 50 + uint32_t(i));
    ContainerBlock record{.data = data.data(), .size = uint32_t(data.size()), .flags = kBlockKeyFrame};
    EXPECT_EQ(writer.table().WriteNextMenuMediaBlock(writer.handle(), kVideo, 0, &record), 0);
  }
  EXPECT_EQ(writer.table().FinishMenuMedia(writer.handle()), 0);
  EXPECT_EQ(writer.Close(), 0);
  const RiffTree tree = WalkRiff(ReadFile(path));
  EXPECT_EQ(tree.riffs.size(), 3u);
  if (tree.riffs.size() == 3) file.menu_riff = tree.riffs[2].position;
  return file;
}

int32_t Count(AviReadDriver& reader, uint32_t qid) {
  QueryValue value;
  const int32_t result = reader.table().GetInfo(reader.handle(), qid, &value, 0);
  return result != 0 ? result : int32_t(value.type == 5 ? value.data.i32 : value.data.count);
}

TEST(AviReadMenu, TwoTitlesAndASectionAreNavigatedAndRead) {
  TempDir dir;
  const std::string path = dir.Path("menu.avi");
  // Written twice: the first pass finds the positions that the menu names.
  const MenuFile draft = WriteMenuFile(path, 0, 0);
  const uint64_t section = draft.menu_riff + 24 + MenuBytes(0, 0).size();
  const MenuFile file = WriteMenuFile(path, draft.second_title, section);
  ASSERT_EQ(file.menu_riff, draft.menu_riff);

  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  uint8_t container[12] = {};
  QueryValue value{.size = sizeof container};
  value.data.pointer = container;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_GET_CONTAINER_PROP, &value, 0), 0);
  EXPECT_EQ(container[0], 16);
  EXPECT_EQ(LoadLe<uint32_t>(container + 4), 2u);  // titles
  EXPECT_EQ(LoadLe<uint32_t>(container + 8), 1u);  // menus

  for (int32_t title = 0; title < 2; ++title) {
    ASSERT_EQ(reader.Select(title), 0);
    EXPECT_EQ(reader.ReadAll().size(), size_t(10 + 5 * title)) << title;
  }
  EXPECT_EQ(reader.table().SetInfo(reader.handle(), 0x620003, &value, 0, nullptr), 0);  // title 0
  EXPECT_EQ(Count(reader, QVA_QID_CHAPTERS_CHAPTER_COUNT), 2);
  EXPECT_EQ(Count(reader, 0x420003), 100);                                              // its TITL id
  EXPECT_EQ(reader.table().SetInfo(reader.handle(), 0x620103, &value, 0, nullptr), 0);  // menu 0
  EXPECT_EQ(Count(reader, 0x410903), 1);                                                // buttons
  EXPECT_EQ(Count(reader, 0x410103), 1);                                                // top-level menus
  EXPECT_EQ(Count(reader, 0x640005), 1);                                                // sections

  ASSERT_EQ(reader.table().SetMenuMedia(reader.handle(), 0), 0);
  ASSERT_EQ(reader.table().SetMenuMediaActiveStream(reader.handle(), kVideo, 0, 1), 0);
  std::vector<uint8_t> buffer(4096);
  std::vector<uint32_t> sizes;
  for (;;) {
    ContainerBlock block{.data = buffer.data(), .capacity = uint32_t(buffer.size())};
    int32_t kind = 0, index = 0;
    if (reader.table().ReadNextMenuMediaBlock(reader.handle(), &kind, &index, &block, 0) != 0) break;
    sizes.push_back(block.size);
    EXPECT_EQ(kind, kVideo);
    EXPECT_EQ(block.flags, kBlockKeyFrame);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{100, 101, 102}));
}

}  // namespace
}  // namespace qva::test

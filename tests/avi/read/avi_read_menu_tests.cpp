// A two-title file with a menu and a menu-media section, written through our writer's menu operations: the reader
// lists both titles from the menu, reads each, answers the menu queries (groups, buttons, actions, the text table)
// and reads the section.
#include <algorithm>
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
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

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes data;
  for (const uint32_t word : words) AppendLe<uint32_t>(data, word);
  return data;
}

// Names in the menu definition are UTF-16LE with a byte length.
Bytes Utf16Le(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) AppendLe<uint16_t>(bytes, unit);
  return bytes;
}

Bytes Wmen(uint32_t first_word, uint32_t media_key, uint32_t list, std::u16string_view name, const Bytes& chunks) {
  const Bytes name_bytes = Utf16Le(name);
  Bytes data = Words({first_word, media_key, 0, 9, list, 0xFFFFFFFF, uint32_t(name_bytes.size())});
  Append(data, name_bytes);
  AppendLe<uint16_t>(data, 0);  // text length
  AppendLe<uint16_t>(data, 0);
  Append(data, chunks);
  Bytes chunk;
  Chunk(chunk, "WMEN", data);
  return chunk;
}

// A menu set of version 1: a top-level menu with a button and an action list, a group of two menus, an empty
// group, two titles (the first with two chapters), one menu-media section with a media entry, and a text table.
Bytes MenuBytes(uint64_t second_title, uint64_t section) {
  Bytes titles = Words({FourCc("MDIA")});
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
  Bytes mntk = Words({FourCc("MNTK")});
  Chunk(mntk, "MEDS", Meds(7, section));
  Bytes medt = Words({77, 7, FourCc("00dc"), 0, 0, 0, 0});
  Chunk(mntk, "MEDT", medt);
  Chunk(titles, "MNTK", mntk);

  Bytes actions = Words({0x51});
  Chunk(actions, "PLAY", Words({0, 4, 4}));
  Chunk(actions, "ASAC", Words({0, 1, FourCc("3")}));
  Chunk(actions, "MNTX", Words({0, 2, 8}));
  Bytes button_actions = Words({0x52});
  Chunk(button_actions, "BNTX", Words({0, 6, 0}));
  Bytes bmen = Words({11, 12, 13, 14, 15, 16, 0x52, 0});
  Chunk(bmen, "MREC", Words({0, 21, 22, 23, 24}));
  Chunk(bmen, "ACTL", button_actions);
  Bytes top_chunks;
  Chunk(top_chunks, "BMEN", bmen);
  Chunk(top_chunks, "ACTL", actions);

  Bytes group = Words({0, 0, 0x00420041, 5, 6});
  Append(group, Wmen(2, 0, 0xFFFFFFFF, u"\u0141x", {}));  // a first character outside Latin-1
  Append(group, Wmen(3, 0, 0xFFFFFFFF, u"", {}));
  Bytes empty_group = Words({0, 0, 0, 0, 0});

  Bytes text = Words({0, 0, 0x00080007, 10});
  Append(text, AsBytes("abcdefghij"));
  Bytes entry = Words({0x99});
  Chunk(entry, "ITEM", text);
  Bytes trtb = Words({FourCc("TRTB")});
  Chunk(trtb, "ENTR", entry);

  Bytes set(8, 0);
  set.insert(set.end(), 3, 0);
  Append(set, Words({1, 0, 42, 8}));  // version, two words, name length
  Append(set, Utf16Le(u"Menu"));
  Chunk(set, "MDIA", titles);
  Append(set, Wmen(1, 77, 0x51, u"cue", top_chunks));
  Chunk(set, "LGMN", group);
  Chunk(set, "LGMN", empty_group);
  Chunk(set, "TRTB", trtb);
  Bytes menu;
  Chunk(menu, "MENU", set);
  return menu;
}

struct MenuFile {
  uint64_t second_title = 0;
  uint64_t menu_riff = 0;
};

MenuFile WriteMenuFile(const std::string& path, uint64_t second_title, uint64_t section,
                       const ModuleDescriptor* module = Avi1WriteModuleDescriptor()) {
  ModuleDriver writer(module);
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

int32_t Navigate(AviReadDriver& reader, uint32_t qid, int32_t value) {
  QueryValue unused;
  return reader.table().SetInfo(reader.handle(), qid, &unused, value, nullptr);
}

template <size_t kSize>
int32_t Record(AviReadDriver& reader, uint32_t qid, std::array<uint8_t, kSize>& record, int32_t index = 0) {
  QueryValue value{.size = kSize};
  value.data.pointer = record.data();
  return reader.table().GetInfo(reader.handle(), qid, &value, index);
}

// Names are UTF-16LE: their characters are 16-bit units, and a letter outside the kinds' table has no kind.
void ExpectUtf16Names(AviReadDriver& reader) {
  std::array<char16_t, 3> set_name{u'?', u'?', u'?'};
  QueryValue set_name_value{.size = sizeof set_name};
  set_name_value.data.pointer = set_name.data();
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), 0x40300a, &set_name_value, 0), 0);
  EXPECT_EQ(std::u16string(set_name.data(), 3), std::u16string(u"Me\0", 3));
  std::array<uint8_t, 24> set_record{};
  ASSERT_EQ(Record(reader, 0x855c0b, set_record), 0);
  EXPECT_EQ(LoadLe<uint16_t>(set_record.data() + 4), u'M');
  EXPECT_EQ(LoadLe<uint16_t>(set_record.data() + 6), u'e');
  ASSERT_EQ(Navigate(reader, 0x620103, 1), 0);
  EXPECT_EQ(Count(reader, 0x400803), 0x141);
  EXPECT_EQ(Count(reader, 0x400b03), 0x141);
  std::array<uint8_t, 20> group_head{};
  ASSERT_EQ(Record(reader, 0x85380b, group_head, 1), 0);
  EXPECT_EQ(LoadLe<int32_t>(group_head.data() + 12), -1);
}

void ExpectMenuAnswers(AviReadDriver& reader, uint64_t section) {
  EXPECT_EQ(Count(reader, 0x410503), 1);
  EXPECT_EQ(Count(reader, 0x402403), 0);
  EXPECT_EQ(Count(reader, 0x403103), 42);  // MENU +27
  EXPECT_EQ(Count(reader, 0x410103), 1);   // top-level menus
  EXPECT_EQ(Count(reader, 0x410203), 2);   // groups, the empty one too
  EXPECT_EQ(Count(reader, 0x400303), 1);   // first word of the first menu
  ASSERT_EQ(Navigate(reader, 0x620A03, 0), 0);
  EXPECT_EQ(Count(reader, 0x410303), 2);  // its menus
  EXPECT_EQ(Count(reader, 0x400503), 5);  // LGMN +20
  EXPECT_EQ(Navigate(reader, 0x621103, 5), -2);
  ASSERT_EQ(Navigate(reader, 0x621103, 1), 0);
  EXPECT_EQ(Count(reader, 0x420203), 3);  // WMEN +8 of the group's second menu
  ASSERT_EQ(Navigate(reader, 0x620A03, 1), 0);
  EXPECT_EQ(Count(reader, 0x410303), 0);

  ExpectUtf16Names(reader);

  ASSERT_EQ(Navigate(reader, 0x620103, 0), 0);
  EXPECT_EQ(Count(reader, 0x410903), 1);  // buttons
  EXPECT_EQ(Count(reader, 0x410a03), 1);  // a first action list
  EXPECT_EQ(Count(reader, 0x410b03), 0);  // no second one
  EXPECT_EQ(Count(reader, 0x450803), 3);
  EXPECT_EQ(Count(reader, 0x400803), 'c');
  std::array<uint8_t, 20> menu{0xAB};
  ASSERT_EQ(Record(reader, 0x85380b, menu, 0), 0);
  EXPECT_EQ(menu[0], 0xAB);
  EXPECT_EQ(LoadLe<uint32_t>(menu.data() + 4), 1u);  // buttons
  EXPECT_EQ(LoadLe<int32_t>(menu.data() + 12), 2);   // 'c'
  QueryValue offset;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), 0x110708, &offset, 0), 0);
  EXPECT_EQ(offset.data.u64, section);  // the section of the menu's media key

  // The current action, by kind.
  std::array<uint8_t, 12> action{};
  ASSERT_EQ(Navigate(reader, 0x622403, 0), 0);
  ASSERT_EQ(Record(reader, 0x13200b, action), 0);
  EXPECT_EQ(LoadLe<uint32_t>(action.data()), 2u);  // PLAY
  EXPECT_EQ(LoadLe<int32_t>(action.data() + 4), -1);
  ASSERT_EQ(Navigate(reader, 0x622403, 1), 0);
  ASSERT_EQ(Record(reader, 0x13200b, action), 0);
  EXPECT_EQ(LoadLe<uint32_t>(action.data()), 0u);  // ASAC "3"
  EXPECT_EQ(LoadLe<int32_t>(action.data() + 4), 2);
  ASSERT_EQ(Navigate(reader, 0x622403, 2), 0);
  ASSERT_EQ(Record(reader, 0x13200b, action), 0);
  EXPECT_EQ(LoadLe<uint32_t>(action.data()), 4u);  // MNTX
  EXPECT_EQ(LoadLe<uint16_t>(action.data() + 4), 2);
  EXPECT_EQ(LoadLe<uint16_t>(action.data() + 6), 0xFFFF);

  ASSERT_EQ(Navigate(reader, 0x621803, 0), 0);
  EXPECT_EQ(Count(reader, 0x450a03), 1);   // button actions
  EXPECT_EQ(Count(reader, 0x420303), 11);  // BMEN +8
  EXPECT_EQ(Count(reader, 0x402903), 24);  // MREC +24
  ASSERT_EQ(Navigate(reader, 0x622603, 0), 0);
  ASSERT_EQ(Record(reader, 0x13200b, action), 0);
  EXPECT_EQ(LoadLe<uint32_t>(action.data()), 5u);  // BNTX
  EXPECT_EQ(LoadLe<uint16_t>(action.data() + 4), 6);

  // The text table: an item of 10 bytes needs 12.
  EXPECT_EQ(Count(reader, 0x411803), 1);
  EXPECT_EQ(Count(reader, 0x412003), 0x99);
  QueryValue size;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), 0x412205, &size, 0), 0);
  EXPECT_EQ(size.data.i32, 12);
  std::array<char16_t, 8> text{};
  QueryValue value{.size = 11};
  value.data.pointer = text.data();
  EXPECT_EQ(reader.table().GetInfo(reader.handle(), 0x41230a, &value, 0), -7);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(text.data())[0], 12);
  value.size = sizeof text;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), 0x41230a, &value, 0), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data()), 12), std::string("abcdefghij\0\0", 12));
  value.size = sizeof text;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), 0x41210a, &value, 0), 0);
  EXPECT_EQ(text[0], 7);
  EXPECT_EQ(text[1], 8);
}

class AviReadMenuWriters : public testing::TestWithParam<const ModuleDescriptor*> {};

TEST_P(AviReadMenuWriters, TwoTitlesAndASectionAreNavigatedAndRead) {
  TempDir dir;
  const std::string path = dir.Path("menu.avi");
  // Written twice: the first pass finds the positions that the menu names.
  const MenuFile draft = WriteMenuFile(path, 0, 0, GetParam());
  const uint64_t section = draft.menu_riff + 24 + MenuBytes(0, 0).size();
  const MenuFile file = WriteMenuFile(path, draft.second_title, section, GetParam());
  ASSERT_EQ(file.menu_riff, draft.menu_riff);

  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  uint8_t container[12] = {};
  QueryValue value{.size = sizeof container};
  value.data.pointer = container;
  ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_GET_CONTAINER_PROP, &value, 0), 0);
  EXPECT_EQ(container[0], 16);
  EXPECT_EQ(LoadLe<uint32_t>(container + 4), 2u);  // titles
  EXPECT_EQ(LoadLe<uint32_t>(container + 8), 3u);  // menus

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

  ExpectMenuAnswers(reader, section);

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

// A menu-media chunk whose size would end past its 'movi' list is passed over, in file order and by stream; the
// section's other chunks are read.
TEST_P(AviReadMenuWriters, AMenuMediaChunkSizePastItsListIsPassedOver) {
  TempDir dir;
  const std::string path = dir.Path("menu.avi");
  const MenuFile draft = WriteMenuFile(path, 0, 0, GetParam());
  const uint64_t section = draft.menu_riff + 24 + MenuBytes(0, 0).size();
  WriteMenuFile(path, draft.second_title, section, GetParam());
  Bytes file = ReadFile(path);
  // The section's second chunk: 'dc00', 101 bytes.
  Bytes header;
  AppendLe<uint32_t>(header, FourCc("dc00"));
  AppendLe<uint32_t>(header, 101);
  const auto found = std::search(file.begin() + std::ptrdiff_t(section), file.end(), header.begin(), header.end());
  ASSERT_NE(found, file.end());
  StoreLe<uint32_t>(&*found + 4, 0xFFFFFFF0);
  const std::string damaged = dir.Write("damaged.avi", file);

  for (const bool by_stream : {false, true}) {
    AviReadDriver reader;
    ASSERT_EQ(reader.Open(damaged), 0);
    ASSERT_EQ(reader.table().SetMenuMedia(reader.handle(), 0), 0);
    ASSERT_EQ(reader.table().SetMenuMediaActiveStream(reader.handle(), kVideo, 0, 1), 0);
    std::vector<uint8_t> buffer(4096);
    std::vector<uint32_t> sizes;
    int32_t last = 0;
    while (sizes.size() < 10) {
      ContainerBlock block{.data = buffer.data(), .capacity = uint32_t(buffer.size())};
      int32_t kind = 0, index = 0;
      last = by_stream ? reader.table().ReadNextMenuMediaBlockByStream(reader.handle(), kVideo, 0, &block)
                       : reader.table().ReadNextMenuMediaBlock(reader.handle(), &kind, &index, &block, 0);
      if (last != 0) break;
      sizes.push_back(block.size);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{100, 102})) << by_stream;
    EXPECT_EQ(last, int32_t(QVA_ERR_END_OF_STREAM)) << by_stream;
  }
}

INSTANTIATE_TEST_SUITE_P(Avi, AviReadMenuWriters,
                         testing::Values(Avi1WriteModuleDescriptor(), Avi2WriteModuleDescriptor()),
                         [](const auto& test) { return test.param == Avi1WriteModuleDescriptor() ? "avi1" : "avi2"; });

// A menu set that opens with a group: LGMN (menus 0 and 1), the first top-level menu 2, LGMN (menu 3); and two
// sections in the menu-media track list whose media entries name menus 2, then 0 and 3. Menu 1 has no media.
Bytes GroupFirstMenuBytes(uint64_t first_section, uint64_t second_section) {
  Bytes mntk = Words({FourCc("MNTK")});
  Chunk(mntk, "MEDS", Meds(1, first_section));
  Chunk(mntk, "MEDT", Words({13, 1, FourCc("00dc"), 0, 0, 0, 0}));
  Chunk(mntk, "MEDS", Meds(2, second_section));
  Chunk(mntk, "MEDT", Words({11, 2, FourCc("00dc"), 0, 0, 0, 0}));
  Chunk(mntk, "MEDT", Words({14, 2, FourCc("00dc"), 0, 0, 0, 0}));
  Bytes mdia = Words({FourCc("MDIA")});
  Chunk(mdia, "MNTK", mntk);

  Bytes first_group = Words({0, 0, 0, 0, 0});
  Append(first_group, Wmen(10, 11, 0xFFFFFFFF, u"g", {}));
  Append(first_group, Wmen(20, 12, 0xFFFFFFFF, u"h", {}));
  Bytes second_group = Words({0, 0, 0, 0, 0});
  Append(second_group, Wmen(40, 14, 0xFFFFFFFF, u"k", {}));

  Bytes set(11, 0);
  Append(set, Words({1, 0, 0, 0}));  // version, two words, no name
  Chunk(set, "MDIA", mdia);
  Chunk(set, "LGMN", first_group);
  Append(set, Wmen(30, 13, 0xFFFFFFFF, u"top", {}));
  Chunk(set, "LGMN", second_group);
  Bytes menu;
  Chunk(menu, "MENU", set);
  return menu;
}

TEST(AviReadMenu, AGroupFirstAndMenusThatDoNotPairWithSections) {
  TempDir dir;
  const std::string path = dir.Path("groups.avi");
  {
    ModuleDriver writer(Avi1WriteModuleDescriptor());
    ASSERT_EQ(WriteOneFrameTitle(writer, path), 0);
    const Bytes menu = GroupFirstMenuBytes(5000, 6000);
    ASSERT_EQ(writer.table().AddMenu(writer.handle(), uint32_t(menu.size()), menu.data()), 0);
    ASSERT_EQ(writer.Close(), 0);
  }
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  EXPECT_EQ(Count(reader, 0x640005), 2);  // sections
  EXPECT_EQ(Count(reader, 0x410203), 2);  // groups
  EXPECT_EQ(Count(reader, 0x410103), 0);  // top-level menus before the first group head
  EXPECT_EQ(Count(reader, 0x410403), 1);  // the first top-level menu, after the group
  EXPECT_EQ(Count(reader, 0x400303), 30);

  // The media of each menu is the section that its media key names.
  std::vector<uint64_t> media;
  for (int32_t menu = 0; menu < 5; ++menu) {
    QueryValue value;
    value.data.u64 = 99;
    ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_MENUMEDIA_OFFSET, &value, menu), 0) << menu;
    media.push_back(value.data.u64);
  }
  EXPECT_EQ(media, (std::vector<uint64_t>{6000, 0, 5000, 6000, 0}));

  // The first group takes in the top-level menu that follows it, up to the next head.
  ASSERT_EQ(Navigate(reader, 0x620A03, 0), 0);
  EXPECT_EQ(Count(reader, 0x410303), 3);
  EXPECT_EQ(Navigate(reader, 0x621103, 3), -2);
  ASSERT_EQ(Navigate(reader, 0x621103, 2), 0);
  EXPECT_EQ(Count(reader, 0x420203), 30);  // WMEN +8 of menu 2
  ASSERT_EQ(Navigate(reader, 0x620A03, 1), 0);
  EXPECT_EQ(Count(reader, 0x410303), 1);
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// A result of the module layer: 0, a code of the utility layer, or one of the table of result codes.
bool IsResultCode(int32_t result) {
  return (result <= 0 && result >= -10) || FindResultCode(uint32_t(result)) != nullptr;
}

TEST(AviReadMenu, DamagedMenusAnswerOrFailButNeverReadOutOfBounds) {
  TempDir dir;
  const std::string path = dir.Path("menu.avi");
  const MenuFile file = WriteMenuFile(path, 0, 0);
  const Bytes bytes = ReadFile(path);
  // Damage only the menu RIFF, where the walks are.
  const ByteView head = ByteView(bytes).first(size_t(file.menu_riff));
  const ByteView menu = ByteView(bytes).subspan(size_t(file.menu_riff));
  const std::vector<uint32_t> queries = {0x410103, 0x410203, 0x410303, 0x410903, 0x450803,
                                         0x450a03, 0x411803, 0x411903, 0x412003, QVA_QID_CHAPTERS_CHAPTER_COUNT,
                                         0x420003, 0x640005};
  std::vector<std::string> faults;
  const auto expect_code = [&](int32_t result, uint32_t seed, const char* what) {
    if (!IsResultCode(result)) faults.push_back(std::to_string(seed) + " " + what + ": " + std::to_string(result));
  };
  int opened = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Bytes damaged(head.begin(), head.end());
    Append(damaged, Damaged(menu, 1 + seed % 5, seed));
    AviReadDriver reader;
    const int32_t open = reader.Open(dir.Write("damaged.avi", damaged));
    expect_code(open, seed, "open");
    if (open < 0) continue;
    ++opened;
    // The first title lies before the damage; it reads whole whenever the menu still places it at 0.
    if (reader.Select(0) == 0) {
      QueryValue position;
      ASSERT_EQ(reader.table().GetInfo(reader.handle(), QVA_QID_TITLEMEDIA_FILE_OFFSET, &position, 0), 0);
      if (position.data.u64 == 0) {
        EXPECT_EQ(reader.ReadAll().size(), 10u) << seed;
      }
    }
    for (const int32_t title : {0, 1}) expect_code(reader.Select(title), seed, "select");
    for (const uint32_t nav : {0x620003u, 0x620A03u, 0x620103u, 0x621803u, 0x623703u})
      expect_code(Navigate(reader, nav, 0), seed, "navigate");
    for (const uint32_t qid : queries) {
      QueryValue value;
      expect_code(reader.table().GetInfo(reader.handle(), qid, &value, 0), seed, "count");
    }
    for (const uint32_t qid : {0x85380bu, 0x85040bu, 0x13200bu, 0x853c0bu, 0x855c0bu, 0x10070bu}) {
      std::array<uint8_t, 64> record{};
      expect_code(Record(reader, qid, record), seed, "record");
    }
    if (reader.table().SetMenuMedia(reader.handle(), 0) == 0) {
      (void)reader.table().SetMenuMediaActiveStream(reader.handle(), kVideo, 0, 1);
      std::vector<uint8_t> buffer(4096);
      for (int i = 0; i < 100; ++i) {
        ContainerBlock block{.data = buffer.data(), .capacity = uint32_t(buffer.size())};
        int32_t kind = 0, index = 0;
        const int32_t result = reader.table().ReadNextMenuMediaBlock(reader.handle(), &kind, &index, &block, 0);
        expect_code(result, seed, "menu-media block");
        if (result != 0) break;
        EXPECT_LE(block.size, block.capacity);
      }
    }
  }
  EXPECT_EQ(faults, std::vector<std::string>{});
  // Most damage leaves a file that opens, so the walks above ran over damaged menus.
  EXPECT_GT(opened, 40);
}

}  // namespace
}  // namespace qva::test

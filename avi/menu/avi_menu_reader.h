// Reads the menu definition inside RIFF 'MENU' (LIST 'QVNU'): the menu set of the version asked for, its menus and
// menu groups with their buttons and action lists, its titles with their chapters and media entries, the text
// table, and the menu-media sections. It reads at absolute positions through the AVI reader's byte source and
// bounds every walk by the chunk that holds it. Records are read field by field; texts are cut to their room.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "avi/read/avi_byte_source.h"
#include "util/byte_order.h"

namespace qva::avi {

// A chunk of the menu tree: its header position, code and size field.
struct MenuChunk {
  uint64_t position = 0;
  uint32_t code = 0;
  uint32_t size = 0;
  uint64_t End() const { return position + 8 + size + (size & 1); }
  uint64_t DataEnd() const { return position + 8 + uint64_t(size); }
};

// Names and texts of the menu definition are UTF-16LE with a byte length: the reader hands out their bytes, and
// character `n` is the 16-bit unit at byte 2n (0 past the end, or for a last odd byte).
inline char16_t NameCharacter(std::span<const uint8_t> name, size_t n) {
  return n < name.size() / 2 ? char16_t(LoadLe<uint16_t>(name.data() + 2 * n)) : u'\0';
}

// What the menu reader hands out. Field names give the record offsets of the menu definition.
struct MenuRecord {                        // a 'WMEN'
  std::array<uint32_t, 4> words{};         // +8, +12 (media key), +16, +20
  std::array<uint32_t, 2> action_lists{};  // +24, +28; 0xFFFFFFFF: none
  std::vector<uint8_t> name;               // at most 64 bytes
  std::vector<uint8_t> text;               // at most 80 bytes
  uint64_t chunks = 0;                     // position of the menu's chunks
  uint64_t end = 0;
};
struct ButtonRecord {               // a 'BMEN'
  std::array<uint32_t, 6> words{};  // +8 to +28
  uint32_t action_list = 0;         // +32
  std::vector<uint8_t> name;        // at most 128 bytes
  uint64_t chunks = 0;
  uint64_t end = 0;
};
struct MenuAction {
  uint32_t kind = 0;  // ASAC 0, STAC 1, PLAY 2, PLY0 3, MNTX 4, BNTX 5
  uint32_t code = 0;
  uint32_t size = 0;
  std::array<uint32_t, 3> words{};  // +8, +12, +16
};
struct MediaStreamInfo {
  uint64_t section = 0;  // the MEDS position
  uint32_t code = 0;     // the MEDT stream code ('00dc')
  uint8_t number = 0;
  uint8_t kind = 0;               // 0 video, 1 audio, 2 subtitles
  int64_t first = 0, second = 0;  // MEDT +20, +24
};
struct ChapterMedia {
  std::array<uint32_t, 2> chapter{};          // CHAP +8, +12
  int64_t video_first = 0, video_second = 0;  // MEDT +20, +24 of the chapter's first video entry
  int64_t audio_first = 0, audio_second = 0;  // and of its first audio entry
};

class AviMenuReader {
 public:
  AviMenuReader(AviByteSource& source, uint64_t menu_position, uint32_t read_mode);

  [[nodiscard]] int32_t SelectMenuSet(uint32_t version);
  // Finds the 'MENU' chunk of the selected version and indexes its parts.
  [[nodiscard]] int32_t Load();
  // Navigation state by QID; -2 for a QID that sets none.
  [[nodiscard]] int32_t SetInfo(uint32_t qid, int32_t value);
  const std::array<uint32_t, 10>& state() const { return state_; }

  // The MENU record: +8 u64, +16 three bytes, +19 version, +23, +27, +31 name length, name (at most 32 bytes).
  const std::vector<uint8_t>& menu_set_record() const { return menu_record_; }
  uint32_t MenuSetWord27() const;
  std::span<const uint8_t> MenuSetName() const;

  [[nodiscard]] int32_t GetMenuCount(uint32_t& count) const;
  [[nodiscard]] int32_t GetMenuRecord(uint32_t menu, MenuRecord& record);
  [[nodiscard]] int32_t CountButtons(uint32_t menu, uint32_t& count);
  [[nodiscard]] int32_t GetButtonRecord(uint32_t menu, uint32_t button, ButtonRecord& record);
  // MREC +12, +16, +20, +24 of a button; empty without 'MREC'.
  [[nodiscard]] int32_t GetMenuButtonMrec(uint32_t menu, uint32_t button, std::optional<std::array<uint32_t, 4>>& mrec);
  [[nodiscard]] int32_t HasMenuActionList(uint32_t menu, uint32_t which, bool& present);
  [[nodiscard]] int32_t CountMenuActions(uint32_t menu, uint32_t which, uint32_t& count);
  [[nodiscard]] int32_t ReadMenuAction(uint32_t menu, uint32_t which, uint32_t action, MenuAction& out);
  [[nodiscard]] int32_t CountButtonActions(uint32_t menu, uint32_t button, uint32_t& count);
  [[nodiscard]] int32_t ReadButtonAction(uint32_t menu, uint32_t button, uint32_t action, MenuAction& out);
  [[nodiscard]] int32_t GetMenuMediaOffset(uint32_t menu, uint64_t& position);

  [[nodiscard]] int32_t CountTopMenus(uint32_t& count) const;
  [[nodiscard]] int32_t GetTopMenuSize(uint32_t n, uint32_t& count) const;
  [[nodiscard]] int32_t GetFirstMenuWord(uint32_t n, uint32_t& word);
  [[nodiscard]] int32_t CountMenuGroups(uint32_t& count) const;
  [[nodiscard]] int32_t GetMenuGroupSize(uint32_t group, uint32_t& count) const;
  [[nodiscard]] int32_t GetGroupMenuIndex(uint32_t group, uint32_t m, uint32_t& menu) const;
  [[nodiscard]] int32_t GetGroupRecord(uint32_t group, std::array<uint8_t, 28>& record);

  // The RIFF position of each title, from the first 'MEDS' of its 'TITL'.
  [[nodiscard]] int32_t ListTitleMedia(std::vector<uint64_t>& positions);
  // The position of each menu-media section, from the 'MEDS' entries of 'MNTK'.
  [[nodiscard]] int32_t FillMenuMediaContext(std::vector<uint64_t>& positions);
  [[nodiscard]] int32_t GetTitleRecord(uint32_t title, std::array<uint8_t, 40>& record);
  [[nodiscard]] int32_t CountChapters(uint32_t title, uint32_t& count);
  [[nodiscard]] int32_t CountTitleAudioMedia(uint32_t title_id, uint32_t& count);
  [[nodiscard]] int32_t GetChapterMedia(uint32_t title, uint32_t chapter, ChapterMedia& media);
  // The media entry of 'MNTK' with this key; false in `found` when none carries it.
  [[nodiscard]] int32_t GetMediaStreamInfo(uint32_t key, MediaStreamInfo& info, bool& found);

  [[nodiscard]] int32_t CountTrtbEntries(uint32_t& count);
  [[nodiscard]] int32_t GetTrtbEntryWord(uint32_t entry, uint32_t& word);
  [[nodiscard]] int32_t CountTrtbItems(uint32_t entry, uint32_t& count);
  [[nodiscard]] int32_t GetTrtbItemTextSize(uint32_t entry, uint32_t item, uint32_t& size);
  // The item's two u16 (+16, +18), and its text with two zero bytes into `text` when given; -2 when the text does
  // not fit, with its size (cut to 8 bits) in the first byte.
  [[nodiscard]] int32_t GetTrtbItem(uint32_t entry, uint32_t item, std::array<uint16_t, 2>& words,
                                    std::span<uint8_t> text);

 private:
  struct Menu {
    uint64_t position;
    uint8_t kind;   // 1 the first top-level menu, 2 the head of a group, 0 any other
    int32_t group;  // its LGMN, -1 for a top-level menu
  };
  struct Group {
    uint64_t position;  // the LGMN chunk
    uint32_t first;     // index of its first menu
    uint32_t count;
  };

  std::optional<MenuChunk> ChunkAt(uint64_t position, uint64_t end);
  // The chunks from `begin` to `end`, each bounded by `end`.
  std::vector<MenuChunk> Children(uint64_t begin, uint64_t end);
  std::vector<MenuChunk> ListChildren(const MenuChunk& list) { return Children(list.position + 12, list.DataEnd()); }
  std::optional<MenuChunk> FindByWord(uint64_t begin, uint64_t end, uint32_t word);
  std::optional<MenuChunk> Title(uint32_t index);
  std::optional<MenuChunk> Mntk();
  std::optional<MenuChunk> TrtbEntry(uint32_t entry);
  std::optional<MenuChunk> TrtbItem(uint32_t entry, uint32_t item);
  [[nodiscard]] int32_t ReadAction(const MenuChunk& list, uint32_t n, MenuAction& out);
  [[nodiscard]] int32_t ButtonList(uint32_t menu, uint32_t button, std::optional<MenuChunk>& list);
  [[nodiscard]] int32_t MenuList(uint32_t menu, uint32_t which, std::optional<MenuChunk>& list);
  bool ReadBytes(uint64_t position, std::span<uint8_t> out) { return source_.ReadAt(position, out, mode_) == 0; }
  std::optional<uint32_t> U32At(uint64_t position);

  AviByteSource& source_;
  uint64_t menu_position_;
  uint32_t mode_;
  uint32_t version_ = 0;
  std::array<uint32_t, 10> state_{};
  std::vector<uint8_t> menu_record_;
  std::optional<MenuChunk> mdia_;
  std::optional<MenuChunk> trtb_;
  std::vector<Menu> menus_;
  const Menu* FirstTopLevelMenu() const;
  uint32_t GroupSize(uint32_t group) const;

  std::vector<Group> groups_;
  std::vector<MenuChunk> titles_;
  // Media key of a 'MEDT' to the position of the 'MEDS' before it.
  std::vector<std::pair<uint32_t, uint64_t>> offsets_;
};

}  // namespace qva::avi

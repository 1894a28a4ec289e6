// Reads the menu definition inside RIFF 'MENU' (LIST 'QVNU'): the menu set of the version asked for, its menus and
// menu groups, its titles with their chapters and media, and the menu-media sections. It reads at absolute
// positions through the AVI reader's byte source and bounds every walk by the chunk that holds it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "avi/read/avi_byte_source.h"

namespace qva::avi {

// A chunk of the menu tree: its header position, code and size field.
struct MenuChunk {
  uint64_t position = 0;
  uint32_t code = 0;
  uint32_t size = 0;
  uint64_t End() const { return position + 8 + size + (size & 1); }
  uint64_t DataEnd() const { return position + 8 + uint64_t(size); }
};

class AviMenuReader {
 public:
  AviMenuReader(AviByteSource& source, uint64_t menu_position, uint32_t read_mode);

  [[nodiscard]] int32_t SelectMenuSet(uint32_t version);
  // Finds the 'MENU' chunk of the selected version and indexes its menus.
  [[nodiscard]] int32_t Load();
  // Navigation state by QID; -2 for a QID that sets none.
  [[nodiscard]] int32_t SetInfo(uint32_t qid, int32_t value);
  const std::array<uint32_t, 10>& state() const { return state_; }

  [[nodiscard]] int32_t GetMenuCount(uint32_t& count) const;
  // The RIFF position of each title, from the first 'MEDS' of its 'TITL'.
  [[nodiscard]] int32_t ListTitleMedia(std::vector<uint64_t>& positions);
  // The position of each menu-media section, from the 'MEDS' entries of 'MNTK'.
  [[nodiscard]] int32_t FillMenuMediaContext(std::vector<uint64_t>& positions);
  // The 40-byte TITL record of title n.
  [[nodiscard]] int32_t GetTitleRecord(uint32_t title, std::array<uint8_t, 40>& record);
  [[nodiscard]] int32_t CountChapters(uint32_t title, uint32_t& count);
  [[nodiscard]] int32_t CountTopMenus(uint32_t& count) const;
  [[nodiscard]] int32_t CountMenuGroups(uint32_t& count) const;
  [[nodiscard]] int32_t CountButtons(uint32_t menu, uint32_t& count);
  // The MENU record: +8 u64, +16 three bytes, +19 version, +23, +27, +31 name length, name.
  const std::vector<uint8_t>& menu_set_record() const { return menu_record_; }

 private:
  std::optional<MenuChunk> ChunkAt(uint64_t position, uint64_t end);
  // The chunks from `begin` to `end`, each bounded by `end`.
  std::vector<MenuChunk> Children(uint64_t begin, uint64_t end);
  std::optional<MenuChunk> Title(uint32_t index);
  bool ReadBytes(uint64_t position, std::span<uint8_t> out) { return source_.ReadAt(position, out, mode_) == 0; }

  AviByteSource& source_;
  uint64_t menu_position_;
  uint32_t mode_;
  uint32_t version_ = 0;
  std::array<uint32_t, 10> state_{};
  std::optional<MenuChunk> menu_set_;
  std::vector<uint8_t> menu_record_;
  std::optional<MenuChunk> mdia_;
  std::optional<MenuChunk> trtb_;
  struct Menu {
    uint64_t position;
    uint8_t kind;  // 1 the first top-level menu, 2 the head of a group, 0 any other
  };
  std::vector<Menu> menus_;
};

}  // namespace qva::avi

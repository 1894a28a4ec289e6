#include "avi/menu/avi_menu_reader.h"

#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr uint32_t kMenuRecordFixed = 35;  // up to and with the name length
constexpr uint32_t kMaxMenuName = 32;
constexpr uint32_t kLgmnRecordSize = 28;
constexpr uint32_t kTitlRecordSize = 40;
constexpr uint32_t kMedsRecordSize = 24;
constexpr size_t kMaxMenus = 1100;
constexpr int32_t kBeyondChunks = -4;

// Navigation QIDs and the word of the state that each sets.
constexpr uint32_t kQidTitle = 0x620003, kQidChapter = 0x620603, kQidThird = 0x620803, kQidThird2 = 0x622903;
constexpr uint32_t kQidTrtbEntry = 0x623703, kQidTrtbItem = 0x423803, kQidGroup = 0x620A03, kQidTopMenu = 0x621003;
constexpr uint32_t kQidMenu = 0x620103, kQidButton = 0x621803;
constexpr uint32_t kQidAction0 = 0x622403, kQidAction1 = 0x622503, kQidAction2 = 0x622603;
constexpr uint32_t kNone = 0xFFFFFFFF;

}  // namespace

AviMenuReader::AviMenuReader(AviByteSource& source, uint64_t menu_position, uint32_t read_mode)
    : source_(source), menu_position_(menu_position), mode_(read_mode) {}

int32_t AviMenuReader::SelectMenuSet(uint32_t version) {
  if (version != 1) return status::kFailure;
  version_ = version;
  return status::kOk;
}

std::optional<MenuChunk> AviMenuReader::ChunkAt(uint64_t position, uint64_t end) {
  if (position >= end || end - position < 8) return std::nullopt;
  std::array<uint8_t, 8> header{};
  if (!ReadBytes(position, header)) return std::nullopt;
  return MenuChunk{position, LoadLe<uint32_t>(header.data()), LoadLe<uint32_t>(header.data() + 4)};
}

std::vector<MenuChunk> AviMenuReader::Children(uint64_t begin, uint64_t end) {
  std::vector<MenuChunk> chunks;
  end = std::min(end, source_.size());
  for (uint64_t at = begin; auto chunk = ChunkAt(at, end);) {
    chunks.push_back(*chunk);
    at = chunk->End();
  }
  return chunks;
}

int32_t AviMenuReader::Load() {
  const auto riff = ChunkAt(menu_position_, source_.size());
  if (!riff || riff->size < 13) return status::kFailure;
  bool other_version = false;
  for (const MenuChunk& top : Children(menu_position_ + 12, riff->DataEnd())) {
    std::array<uint8_t, 4> type{};
    if (top.code != fourcc::kList || top.size < 4 || !ReadBytes(top.position + 8, type) ||
        LoadLe<uint32_t>(type.data()) != fourcc::kQvnu)
      continue;
    for (const MenuChunk& chunk : Children(top.position + 12, top.DataEnd())) {
      if (chunk.code != fourcc::kMenu || chunk.size + 8 < kMenuRecordFixed) continue;
      std::vector<uint8_t> record(kMenuRecordFixed);
      if (!ReadBytes(chunk.position, record)) continue;
      if (LoadLe<uint32_t>(record.data() + 19) != version_) {
        other_version = true;
        continue;
      }
      const uint32_t name_length = LoadLe<uint32_t>(record.data() + 31);
      const uint64_t parts = chunk.position + kMenuRecordFixed + uint64_t(name_length);
      record.resize(kMenuRecordFixed + std::min(name_length, kMaxMenuName));
      if (!ReadBytes(chunk.position, record)) return status::kFailure;
      menu_set_ = chunk;
      menu_record_ = std::move(record);
      // The menu set's parts follow its record, within the chunk.
      const uint64_t end = chunk.DataEnd();
      for (const MenuChunk& part : Children(parts, end)) {
        if (part.code == fourcc::kMdia) mdia_ = part;
        if (part.code == fourcc::kTrtb) trtb_ = part;
        if (part.code == fourcc::kWmen && menus_.size() < kMaxMenus)
          menus_.push_back({part.position, uint8_t(menus_.empty() ? 1 : 0)});
        if (part.code == fourcc::kLgmn) {
          const size_t head = menus_.size();
          for (const MenuChunk& inner : Children(part.position + kLgmnRecordSize, part.DataEnd()))
            if (inner.code == fourcc::kWmen && menus_.size() < kMaxMenus) menus_.push_back({inner.position, 0});
          if (head < menus_.size()) menus_[head].kind = 2;  // an empty group heads nothing
        }
      }
      return status::kOk;
    }
  }
  return other_version ? QVA_ERR_INVALID_MENU_VERSION : status::kFailure;
}

int32_t AviMenuReader::SetInfo(uint32_t qid, int32_t value) {
  const auto v = uint32_t(value);
  switch (qid) {
    case kQidTitle: state_[0] = v, state_[1] = state_[2] = kNone; break;
    case kQidChapter: state_[1] = v; break;
    case kQidThird:
    case kQidThird2: state_[2] = v; break;
    case kQidTrtbEntry: state_[3] = v; break;
    case kQidTrtbItem: state_[4] = v; break;
    case kQidGroup: state_[5] = v, state_[6] = state_[7] = state_[8] = kNone; break;
    case kQidTopMenu: state_[5] = kNone, state_[6] = v, state_[7] = state_[8] = kNone; break;
    case kQidMenu: state_[6] = v, state_[7] = state_[8] = kNone; break;
    case kQidButton: state_[7] = v, state_[8] = kNone; break;
    case kQidAction0: state_[8] = v, state_[9] = 0; break;
    case kQidAction1: state_[8] = v, state_[9] = 1; break;
    case kQidAction2: state_[8] = v, state_[9] = 2; break;
    default: return status::kBadArgument;
  }
  return status::kOk;
}

int32_t AviMenuReader::GetMenuCount(uint32_t& count) const {
  count = uint32_t(menus_.size());
  return status::kOk;
}

int32_t AviMenuReader::CountTopMenus(uint32_t& count) const {
  count = 0;
  for (const Menu& menu : menus_) {
    if (menu.kind == 2) break;
    if (menu.kind == 1) ++count;
  }
  return status::kOk;
}

int32_t AviMenuReader::CountMenuGroups(uint32_t& count) const {
  count = uint32_t(std::count_if(menus_.begin(), menus_.end(), [](const Menu& m) { return m.kind == 2; }));
  return status::kOk;
}

int32_t AviMenuReader::CountButtons(uint32_t menu, uint32_t& count) {
  count = 0;
  if (menu >= menus_.size()) return status::kBadArgument;
  const auto wmen = ChunkAt(menus_[menu].position, source_.size());
  std::array<uint8_t, 4> length{};
  if (!wmen || wmen->size < 32 || !ReadBytes(wmen->position + 32, length)) return status::kBadArgument;
  const uint64_t name_end = wmen->position + 36 + uint64_t(LoadLe<uint32_t>(length.data()));
  std::array<uint8_t, 2> text{};
  if (!ReadBytes(name_end, text)) return status::kBadArgument;
  const uint64_t chunks = name_end + 2 + LoadLe<uint16_t>(text.data()) + 2;
  for (const MenuChunk& chunk : Children(chunks, wmen->DataEnd()))
    if (chunk.code == fourcc::kBmen) ++count;
  return status::kOk;
}

std::optional<MenuChunk> AviMenuReader::Title(uint32_t index) {
  if (!mdia_) return std::nullopt;
  uint32_t n = 0;
  for (const MenuChunk& chunk : Children(mdia_->position + 12, mdia_->DataEnd())) {
    if (chunk.code != fourcc::kTitl) continue;
    if (n++ == index) return chunk;
  }
  return std::nullopt;
}

int32_t AviMenuReader::GetTitleRecord(uint32_t title, std::array<uint8_t, 40>& record) {
  record = {};
  const auto titl = Title(title);
  if (!titl) return mdia_ ? kBeyondChunks : status::kFailure;
  const uint32_t count = std::min<uint32_t>(kTitlRecordSize, titl->size + 8);
  return ReadBytes(titl->position, std::span(record).first(count)) ? status::kOk : status::kFailure;
}

int32_t AviMenuReader::CountChapters(uint32_t title, uint32_t& count) {
  count = 0;
  const auto titl = Title(title);
  if (!titl) return mdia_ ? kBeyondChunks : status::kFailure;
  for (const MenuChunk& chunk : Children(titl->position + kTitlRecordSize, titl->DataEnd()))
    if (chunk.code == fourcc::kChap) ++count;
  return status::kOk;
}

int32_t AviMenuReader::ListTitleMedia(std::vector<uint64_t>& positions) {
  positions.clear();
  for (uint32_t t = 0;; ++t) {
    const auto titl = Title(t);
    if (!titl) return t == 0 ? status::kFailure : status::kOk;
    uint64_t position = 0;
    for (const MenuChunk& chunk : Children(titl->position + kTitlRecordSize, titl->DataEnd())) {
      std::array<uint8_t, kMedsRecordSize> meds{};
      if (chunk.code != fourcc::kMeds || chunk.size + 8 < kMedsRecordSize) continue;
      if (!ReadBytes(chunk.position, meds)) return status::kFailure;
      position = LoadLe<uint64_t>(meds.data() + 16);
      break;
    }
    positions.push_back(position);
  }
}

int32_t AviMenuReader::FillMenuMediaContext(std::vector<uint64_t>& positions) {
  positions.clear();
  if (!mdia_) return status::kFailure;
  for (const MenuChunk& chunk : Children(mdia_->position + 12, mdia_->DataEnd())) {
    if (chunk.code != fourcc::kMntk) continue;
    for (const MenuChunk& entry : Children(chunk.position + 12, chunk.DataEnd())) {
      std::array<uint8_t, kMedsRecordSize> meds{};
      if (entry.code != fourcc::kMeds || entry.size + 8 < kMedsRecordSize) continue;
      if (!ReadBytes(entry.position, meds)) return status::kFailure;
      positions.push_back(LoadLe<uint64_t>(meds.data() + 16));
    }
    return status::kOk;
  }
  return status::kBadArgument;
}

}  // namespace qva::avi

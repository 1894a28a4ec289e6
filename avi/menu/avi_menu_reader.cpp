/*
 * Reads a menu definition stored as nested RIFF chunks and answers queries about its menus,
 * buttons, actions, titles and texts. SelectMenuSet stores the version that Load looks for; Load
 * then walks the tree once and keeps the positions of menus, groups, titles and the two larger
 * lists. The queries go back to the byte source from those positions, so nearly all of them depend
 * on a successful Load. GetMenuMediaOffset also needs the table that FillMenuMediaContext builds.
 * Results are status codes with the values in output parameters, and an index past the end often
 * has a code of its own.
 */
#include "avi/menu/avi_menu_reader.h"

#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// These record sizes count from the start of a chunk and so include its 8 header bytes, which is
// why the checks below compare them with `size + 8`.
constexpr uint32_t kMenuRecordFixed = 35;  // up to and with the name length
// Longer names and texts are cut to their limits when returned, not refused; the full stored
// length still decides where the next field starts.
constexpr uint32_t kMaxMenuSetName = 32;
constexpr uint32_t kWmenFixed = 36;
constexpr uint32_t kMaxMenuName = 64;
constexpr uint32_t kMaxMenuText = 80;
constexpr uint32_t kBmenFixed = 40;
constexpr uint32_t kMaxButtonName = 128;
constexpr uint32_t kLgmnRecordSize = 28;
constexpr uint32_t kMrecRecordSize = 28;
constexpr uint32_t kActionRecordSize = 20;
constexpr uint32_t kTitlRecordSize = 40;
constexpr uint32_t kChapRecordSize = 16;
constexpr uint32_t kMedsRecordSize = 24;
constexpr uint32_t kMedtFixed = 28;
constexpr uint32_t kItemFixed = 24;
// Menus past this limit are left out of the index, while Load carries on with the remaining parts.
constexpr size_t kMaxMenus = 1100;
constexpr size_t kMaxOffsets = 3000;
// A menu definition is small; a list of more chunks than this is not one, and its walk stops there.
constexpr size_t kMaxChildren = 65536;
// Means "none" both in a stored action-list word and in a selection slot of SetInfo.
constexpr uint32_t kNone = 0xFFFFFFFF;
// For an index outside a small fixed or computed range, such as a menu number past the end of its
// group.
constexpr int32_t kBadIndex = -3;
// For a numbered chunk that does not exist, which lets a caller that counts upwards tell the end
// from a read error. A button without an action list gives it too.
constexpr int32_t kBeyondChunks = -4;

// Navigation QIDs.
constexpr uint32_t kQidTitle = 0x620003, kQidChapter = 0x620603, kQidThird = 0x620803, kQidThird2 = 0x622903;
constexpr uint32_t kQidTrtbEntry = 0x623703, kQidTrtbItem = 0x423803, kQidGroup = 0x620A03, kQidTopMenu = 0x621003;
constexpr uint32_t kQidMenu = 0x620103, kQidGroupMenu = 0x621103, kQidButton = 0x621803;
constexpr uint32_t kQidAction0 = 0x622403, kQidAction1 = 0x622503, kQidAction2 = 0x622603;

struct ActionKind {
  uint32_t code;
  uint32_t kind;
};
constexpr std::array<ActionKind, 6> kActionKinds = {{{fourcc::kAsac, 0},
                                                     {fourcc::kStac, 1},
                                                     {fourcc::kPlay, 2},
                                                     {fourcc::kPly0, 3},
                                                     {fourcc::kMntx, 4},
                                                     {fourcc::kBntx, 5}}};

// The third character of a media entry's stream code ('00dc'): 'd', 'w' or 's'.
char StreamLetter(uint32_t code) { return char((code >> 16) & 0xFF); }

}  // namespace

AviMenuReader::AviMenuReader(AviByteSource& source, uint64_t menu_position, uint32_t read_mode)
    : source_(source), menu_position_(menu_position), mode_(read_mode) {}

// Version 1 is the one value accepted; any other leaves the stored version as it was.
int32_t AviMenuReader::SelectMenuSet(uint32_t version) {
  if (version != 1) return status::kFailure;
  version_ = version;
  return status::kOk;
}

// The position is compared with the clamped end before the subtraction, which would wrap
// otherwise. Success means that the 8 header bytes fit and were read; the size is returned as
// stored, so the chunk's data may still run past `end`.
std::optional<MenuChunk> AviMenuReader::ChunkAt(uint64_t position, uint64_t end) {
  end = std::min(end, source_.size());
  if (position >= end || end - position < 8) return std::nullopt;
  std::array<uint8_t, 8> header{};
  if (!ReadBytes(position, header)) return std::nullopt;
  return MenuChunk{position, LoadLe<uint32_t>(header.data()), LoadLe<uint32_t>(header.data() + 4)};
}

std::optional<uint32_t> AviMenuReader::U32At(uint64_t position) {
  std::array<uint8_t, 4> bytes{};
  if (!ReadBytes(position, bytes)) return std::nullopt;
  return LoadLe<uint32_t>(bytes.data());
}

std::vector<MenuChunk> AviMenuReader::Children(uint64_t begin, uint64_t end) {
  std::vector<MenuChunk> chunks;
  // The condition declares `chunk` anew on each pass, reading the header at the updated `at`. The
  // walk ends at the first header that does not fit or cannot be read, so a tail of fewer than 8
  // bytes is ignored and the chunks found before it are kept.
  for (uint64_t at = begin; auto chunk = ChunkAt(at, end);) {
    if (chunks.size() == kMaxChildren) break;
    chunks.push_back(*chunk);
    at = chunk->End();
  }
  return chunks;
}

std::optional<MenuChunk> AviMenuReader::FindByWord(uint64_t begin, uint64_t end, uint32_t word) {
  // The first data word serves as the chunk's identifier, whatever its code, and the first match
  // wins. An unreadable word gives an empty optional, which compares unequal to any number.
  for (const MenuChunk& chunk : Children(begin, end))
    if (chunk.size >= 4 && U32At(chunk.position + 8) == word) return chunk;
  return std::nullopt;
}

// Uses the first readable MENU record with the wanted version. The lists are added to without
// being cleared, so one successful call per reader is assumed.
int32_t AviMenuReader::Load() {
  const auto riff = ChunkAt(menu_position_, source_.size());
  if (!riff || riff->size < 13) return status::kFailure;
  bool other_version = false;
  for (const MenuChunk& top : ListChildren(*riff)) {
    if (top.code != fourcc::kList || top.size < 4 || U32At(top.position + 8) != fourcc::kQvnu) continue;
    for (const MenuChunk& chunk : ListChildren(top)) {
      if (chunk.code != fourcc::kMenu || chunk.size + 8 < kMenuRecordFixed) continue;
      // The record is read in two steps: the fixed 35 bytes give the version (at 19) and the name
      // length (at 31), and the second read adds the name.
      std::vector<uint8_t> record(kMenuRecordFixed);
      if (!ReadBytes(chunk.position, record)) continue;
      if (LoadLe<uint32_t>(record.data() + 19) != version_) {
        other_version = true;
        continue;
      }
      const uint32_t name_length = LoadLe<uint32_t>(record.data() + 31);
      record.resize(kMenuRecordFixed + std::min(name_length, kMaxMenuSetName));
      if (!ReadBytes(chunk.position, record)) return status::kFailure;
      menu_record_ = std::move(record);
      bool top_level_seen = false;
      // The parts start after the full name, not after the stored cut. A name length of 40 keeps
      // 35 + 32 = 67 record bytes, but the parts begin at offset 75.
      for (const MenuChunk& part :
           Children(chunk.position + kMenuRecordFixed + uint64_t(name_length), chunk.DataEnd())) {
        // If several lists of this kind are present, the last one is kept.
        if (part.code == fourcc::kMdia) mdia_ = part;
        if (part.code == fourcc::kTrtb) trtb_ = part;
        // The first menu among the parts is the first top-level menu, also after a group.
        if (part.code == fourcc::kWmen && menus_.size() < kMaxMenus) {
          // Kind 1 marks the first top-level menu, 0 an ordinary menu and 2 the head of a group;
          // the -1 says that no group contains the menu.
          menus_.push_back({part.position, uint8_t(top_level_seen ? 0 : 1), -1});
          top_level_seen = true;
        }
        if (part.code == fourcc::kLgmn) {
          const auto group = int32_t(groups_.size());
          // The group starts at the index its first menu will get, so it has to be recorded before
          // its menus are added.
          groups_.push_back({part.position, uint32_t(menus_.size()), 0});
          for (const MenuChunk& inner : Children(part.position + kLgmnRecordSize, part.DataEnd())) {
            if (inner.code != fourcc::kWmen || menus_.size() >= kMaxMenus) continue;
            menus_.push_back({inner.position, 0, group});
            ++groups_.back().count;
          }
          // An empty group has no head. Without this check `first` would name a later menu or lie
          // past the end of the list.
          if (groups_.back().count > 0) menus_[groups_.back().first].kind = 2;
        }
      }
      // Titles are collected after the loop, when the final MDIA list is known wherever it stood
      // among the parts.
      if (mdia_) {
        for (const MenuChunk& c : ListChildren(*mdia_))
          if (c.code == fourcc::kTitl) titles_.push_back(c);
      }
      return status::kOk;
    }
  }
  // Tells a definition of another version apart from a missing or unreadable one.
  return other_version ? QVA_ERR_INVALID_MENU_VERSION : status::kFailure;
}

// The word covers bytes 27 to 30, hence the test for 31. The result is 0 while no record is
// loaded.
uint32_t AviMenuReader::MenuSetWord27() const {
  return menu_record_.size() >= 31 ? LoadLe<uint32_t>(menu_record_.data() + 27) : 0;
}

std::span<const uint8_t> AviMenuReader::MenuSetName() const {
  // The start is clamped because a subspan that begins past the end is undefined; before Load the
  // result is an empty span.
  return std::span(menu_record_).subspan(std::min<size_t>(kMenuRecordFixed, menu_record_.size()));
}

// Stores a selection and resets the narrower ones that depended on it, so that a new menu does not
// keep the button of the old one. Values are not checked, except for a menu within a group; -1
// becomes kNone and clears a selection.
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
    // A top-level menu is outside the groups, so the group is cleared as well. Selecting by plain
    // menu index below leaves the group alone.
    case kQidTopMenu: state_[5] = kNone, state_[6] = v, state_[7] = state_[8] = kNone; break;
    case kQidMenu: state_[6] = v, state_[7] = state_[8] = kNone; break;
    case kQidGroupMenu: {
      // The value counts from the group's head and is stored as an index into all menus: with a
      // group that starts at menu 1, value 2 selects menu 3. With no group selected the lookup
      // fails and the state is unchanged.
      uint32_t menu = 0;
      if (GetGroupMenuIndex(state_[5], v, menu) != status::kOk) return status::kBadArgument;
      state_[6] = menu, state_[7] = state_[8] = kNone;
      break;
    }
    case kQidButton: state_[7] = v, state_[8] = kNone; break;
    // The three action QIDs share slot 8 for the number, and slot 9 records which of them set it.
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

// Layout from the chunk start: four words at 8, two action-list words at 24, name length at 32,
// the name at 36, a 16-bit text length, the text, two more bytes, then child chunks. A failed call
// may leave the record partly filled, so use it only after kOk.
int32_t AviMenuReader::GetMenuRecord(uint32_t menu, MenuRecord& record) {
  record = {};
  if (menu >= menus_.size()) return status::kFailure;
  const auto wmen = ChunkAt(menus_[menu].position, source_.size());
  std::array<uint8_t, kWmenFixed> fixed{};
  // The two extra bytes are the text length, which is present even when name and text are empty.
  if (!wmen || wmen->size + 8 < kWmenFixed + 2 || !ReadBytes(wmen->position, fixed)) return status::kFailure;
  for (size_t i = 0; i < 4; ++i) record.words[i] = LoadLe<uint32_t>(fixed.data() + 8 + 4 * i);
  record.action_lists = {LoadLe<uint32_t>(fixed.data() + 24), LoadLe<uint32_t>(fixed.data() + 28)};
  const uint64_t name_length = LoadLe<uint32_t>(fixed.data() + 32);
  const uint64_t end = wmen->DataEnd();
  // Checked with the full length in 64 bits, before the name is read, so that neither the name nor
  // the text length is taken from beyond the chunk.
  if (name_length + kWmenFixed + 2 > end - wmen->position) return status::kFailure;
  record.name.resize(size_t(std::min<uint64_t>(name_length, kMaxMenuName)));
  std::array<uint8_t, 2> text_length{};
  if (!ReadBytes(wmen->position + kWmenFixed, record.name) ||
      !ReadBytes(wmen->position + kWmenFixed + name_length, text_length))
    return status::kFailure;
  const uint64_t text_at = wmen->position + kWmenFixed + name_length + 2;
  const uint64_t text = LoadLe<uint16_t>(text_length.data());
  if (text_at + text > end) return status::kFailure;
  record.text.resize(size_t(std::min<uint64_t>(text, kMaxMenuText)));
  if (!ReadBytes(text_at, record.text)) return status::kFailure;
  // With a name of 10 and a text of 20 bytes, the text starts at 36 + 10 + 2 = 48 and the children
  // at 48 + 20 + 2 = 70, counted from the chunk. If that lies past `end`, the walk over the
  // children finds none.
  record.chunks = text_at + text + 2;
  record.end = end;
  return status::kOk;
}

// A menu that cannot be read is reported as kBadArgument here, while GetButtonRecord passes on the
// code from GetMenuRecord.
int32_t AviMenuReader::CountButtons(uint32_t menu, uint32_t& count) {
  count = 0;
  MenuRecord record;
  if (GetMenuRecord(menu, record) != status::kOk) return status::kBadArgument;
  for (const MenuChunk& chunk : Children(record.chunks, record.end))
    if (chunk.code == fourcc::kBmen) ++count;
  return status::kOk;
}

int32_t AviMenuReader::GetButtonRecord(uint32_t menu, uint32_t button, ButtonRecord& record) {
  record = {};
  MenuRecord owner;
  if (const int32_t result = GetMenuRecord(menu, owner); result != status::kOk) return result;
  uint32_t n = 0;
  for (const MenuChunk& chunk : Children(owner.chunks, owner.end)) {
    // The counter moves only on BMEN chunks, because `||` skips the second test for others. Among
    // BMEN, LIST, BMEN, button 1 is the third chunk.
    if (chunk.code != fourcc::kBmen || n++ != button) continue;
    std::array<uint8_t, kBmenFixed> fixed{};
    if (chunk.size + 8 < kBmenFixed || !ReadBytes(chunk.position, fixed)) return status::kFailure;
    for (size_t i = 0; i < 6; ++i) record.words[i] = LoadLe<uint32_t>(fixed.data() + 8 + 4 * i);
    record.action_list = LoadLe<uint32_t>(fixed.data() + 32);
    const uint64_t name_length = LoadLe<uint32_t>(fixed.data() + 36);
    if (kBmenFixed + name_length > chunk.size + 8ull) return status::kFailure;
    record.name.resize(size_t(std::min<uint64_t>(name_length, kMaxButtonName)));
    if (!ReadBytes(chunk.position + kBmenFixed, record.name)) return status::kFailure;
    // The children follow the full name, even if the copy returned was cut to kMaxButtonName.
    record.chunks = chunk.position + kBmenFixed + name_length;
    record.end = chunk.DataEnd();
    return status::kOk;
  }
  return kBeyondChunks;
}

// A button without an MREC chunk is a normal case: the result is kOk and `mrec` stays empty, so
// callers have to test both. The first MREC decides, and its word at offset 8 is not returned.
int32_t AviMenuReader::GetMenuButtonMrec(uint32_t menu, uint32_t button, std::optional<std::array<uint32_t, 4>>& mrec) {
  mrec.reset();
  ButtonRecord record;
  if (const int32_t result = GetButtonRecord(menu, button, record); result != status::kOk) return result;
  for (const MenuChunk& chunk : Children(record.chunks, record.end)) {
    if (chunk.code != fourcc::kMrec) continue;
    std::array<uint8_t, kMrecRecordSize> bytes{};
    if (chunk.size + 8 < kMrecRecordSize || !ReadBytes(chunk.position, bytes)) return status::kFailure;
    mrec = std::array<uint32_t, 4>{LoadLe<uint32_t>(bytes.data() + 12), LoadLe<uint32_t>(bytes.data() + 16),
                                   LoadLe<uint32_t>(bytes.data() + 20), LoadLe<uint32_t>(bytes.data() + 24)};
    return status::kOk;
  }
  return status::kOk;
}

// The menu record holds an identifier, not a position; the list is the child chunk whose first
// data word equals it. The codes separate the cases: kBadIndex for a selector above 1,
// kBadArgument for a menu that names no list, kFailure for an unreadable menu or a list that is
// not found. After kOk `list` has a value, so callers dereference it.
int32_t AviMenuReader::MenuList(uint32_t menu, uint32_t which, std::optional<MenuChunk>& list) {
  MenuRecord record;
  if (GetMenuRecord(menu, record) != status::kOk) return status::kFailure;
  if (which > 1) return kBadIndex;
  const uint32_t word = record.action_lists[which];
  if (word == kNone) return status::kBadArgument;
  list = FindByWord(record.chunks, record.end, word);
  return list ? status::kOk : status::kFailure;
}

int32_t AviMenuReader::ButtonList(uint32_t menu, uint32_t button, std::optional<MenuChunk>& list) {
  ButtonRecord record;
  if (const int32_t result = GetButtonRecord(menu, button, record); result != status::kOk) return result;
  // A button without a list gives kBeyondChunks, where MenuList gives kBadArgument for a menu;
  // keep the two apart when handling results.
  if (record.action_list == kNone) return kBeyondChunks;
  list = FindByWord(record.chunks, record.end, record.action_list);
  return list ? status::kOk : status::kFailure;
}

// Looks at the identifier alone. The list may be reported as present and MenuList still fail, if
// no child carries that identifier.
int32_t AviMenuReader::HasMenuActionList(uint32_t menu, uint32_t which, bool& present) {
  present = false;
  MenuRecord record;
  if (GetMenuRecord(menu, record) != status::kOk) return status::kFailure;
  if (which > 1) return kBadIndex;
  present = record.action_lists[which] != kNone;
  return status::kOk;
}

int32_t AviMenuReader::CountMenuActions(uint32_t menu, uint32_t which, uint32_t& count) {
  count = 0;
  std::optional<MenuChunk> list;
  if (const int32_t result = MenuList(menu, which, list); result != status::kOk) return result;
  // Counts children of any code, which matches the numbering that ReadAction uses for `n`.
  count = uint32_t(ListChildren(*list).size());
  return status::kOk;
}

int32_t AviMenuReader::CountButtonActions(uint32_t menu, uint32_t button, uint32_t& count) {
  count = 0;
  std::optional<MenuChunk> list;
  if (const int32_t result = ButtonList(menu, button, list); result != status::kOk) return result;
  count = uint32_t(ListChildren(*list).size());
  return status::kOk;
}

int32_t AviMenuReader::ReadAction(const MenuChunk& list, uint32_t n, MenuAction& out) {
  const std::vector<MenuChunk> actions = ListChildren(list);
  if (list.size + 8 < 13 || n >= actions.size()) return status::kFailure;
  std::array<uint8_t, kActionRecordSize> bytes{};
  if (actions[n].size + 8 < kActionRecordSize || !ReadBytes(actions[n].position, bytes)) return status::kFailure;
  out.code = LoadLe<uint32_t>(bytes.data());
  out.size = LoadLe<uint32_t>(bytes.data() + 4);
  for (size_t i = 0; i < 3; ++i) out.words[i] = LoadLe<uint32_t>(bytes.data() + 8 + 4 * i);
  // A code outside the table is still returned with its words, but `kind` then keeps the value the
  // caller passed in.
  for (const ActionKind& kind : kActionKinds)
    if (kind.code == out.code) out.kind = kind.kind;
  // The third word of an MNTX action is not passed on, whatever is stored there; callers see
  // "none".
  if (out.code == fourcc::kMntx) out.words[2] = kNone;
  return status::kOk;
}

int32_t AviMenuReader::ReadMenuAction(uint32_t menu, uint32_t which, uint32_t action, MenuAction& out) {
  std::optional<MenuChunk> list;
  if (const int32_t result = MenuList(menu, which, list); result != status::kOk) return result;
  return ReadAction(*list, action, out);
}

int32_t AviMenuReader::ReadButtonAction(uint32_t menu, uint32_t button, uint32_t action, MenuAction& out) {
  std::optional<MenuChunk> list;
  if (const int32_t result = ButtonList(menu, button, list); result != status::kOk) return result;
  return ReadAction(*list, action, out);
}

// The menu's second word is the key into the table from FillMenuMediaContext. An unknown key, or a
// table not yet filled, gives kOk with position 0, so a caller has to treat 0 as "not found".
int32_t AviMenuReader::GetMenuMediaOffset(uint32_t menu, uint64_t& position) {
  position = 0;
  MenuRecord record;
  if (const int32_t result = GetMenuRecord(menu, record); result != status::kOk) return result;
  const auto found =
      std::find_if(offsets_.begin(), offsets_.end(), [&](const auto& entry) { return entry.first == record.words[1]; });
  if (found != offsets_.end()) position = found->second;
  return status::kOk;
}

// Stops at the first group head. Load gives kind 1 to one menu at most, so the count is 0 or 1.
int32_t AviMenuReader::CountTopMenus(uint32_t& count) const {
  count = 0;
  for (const Menu& menu : menus_) {
    if (menu.kind == 2) break;
    if (menu.kind == 1) ++count;
  }
  return status::kOk;
}

// Searches all menus, including those after a group head, where CountTopMenus has already stopped.
// The pointer leads into menus_ and must not be kept across a change to that list.
const AviMenuReader::Menu* AviMenuReader::FirstTopLevelMenu() const {
  const auto found = std::find_if(menus_.begin(), menus_.end(), [](const Menu& menu) { return menu.kind == 1; });
  return found == menus_.end() ? nullptr : &*found;
}

int32_t AviMenuReader::GetTopMenuSize(uint32_t n, uint32_t& count) const {
  count = 0;
  if (n != 0 || FirstTopLevelMenu() == nullptr) return status::kBadArgument;
  count = 1;
  return status::kOk;
}

int32_t AviMenuReader::GetFirstMenuWord(uint32_t n, uint32_t& word) {
  word = 0;
  const Menu* top = FirstTopLevelMenu();
  if (n != 0 || top == nullptr) return status::kBadArgument;
  // This is the same word that GetMenuRecord returns as words[0], read without the rest of the
  // record.
  const auto value = U32At(top->position + 8);
  if (!value) return status::kFailure;
  word = *value;
  return status::kOk;
}

int32_t AviMenuReader::CountMenuGroups(uint32_t& count) const {
  count = uint32_t(groups_.size());
  return status::kOk;
}

// Does not check `group` itself; both callers compare it with groups_.size() first.
uint32_t AviMenuReader::GroupSize(uint32_t group) const {
  // A menu belongs to the nearest head at or before it: the group runs from its head up to the next head, taking
  // in the top-level menus that follow it. An LGMN without menus heads an empty group.
  const Group& g = groups_[group];
  if (g.count == 0) return 0;
  // The search starts after the head, which has kind 2 itself. For the kinds 1, 2, 0, 0 and a
  // group that starts at 1, `end` runs from 2 to 4 and the size is 3, even if the LGMN held just
  // two of those menus.
  uint32_t end = g.first + 1;
  while (end < menus_.size() && menus_[end].kind != 2) ++end;
  return end - g.first;
}

int32_t AviMenuReader::GetMenuGroupSize(uint32_t group, uint32_t& count) const {
  count = 0;
  if (group >= groups_.size()) return status::kFailure;
  count = GroupSize(group);
  return status::kOk;
}

int32_t AviMenuReader::GetGroupMenuIndex(uint32_t group, uint32_t m, uint32_t& menu) const {
  menu = 0;
  if (group >= groups_.size()) return status::kBadArgument;
  // Tested against the extended size from GroupSize, not the stored count, so the menus that
  // follow the group can be reached through it.
  if (m >= GroupSize(group)) return kBadIndex;
  menu = groups_[group].first + m;
  return status::kOk;
}

int32_t AviMenuReader::GetGroupRecord(uint32_t group, std::array<uint8_t, 28>& record) {
  record = {};
  if (group >= groups_.size()) return status::kFailure;
  return ReadBytes(groups_[group].position, record) ? status::kOk : status::kFailure;
}

std::optional<MenuChunk> AviMenuReader::Title(uint32_t index) {
  if (index >= titles_.size()) return std::nullopt;
  return titles_[index];
}

int32_t AviMenuReader::GetTitleRecord(uint32_t title, std::array<uint8_t, 40>& record) {
  record = {};
  const auto titl = Title(title);
  // Without an MDIA list there are no titles to number, which is a failure; with one, the index is
  // merely past the last title.
  if (!titl) return mdia_ ? kBeyondChunks : status::kFailure;
  // A short record is allowed: a size of 20 gives 28 bytes to read, and the other 12 stay zero.
  // The addition is done in 64 bits so that a large size cannot wrap.
  const uint32_t count = uint32_t(std::min<uint64_t>(kTitlRecordSize, titl->size + 8ull));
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

// Takes the identifier in the title's first data word, unlike the title functions around it, which
// take an index.
int32_t AviMenuReader::CountTitleAudioMedia(uint32_t title_id, uint32_t& count) {
  count = 0;
  const auto titl = std::find_if(titles_.begin(), titles_.end(),
                                 [&](const MenuChunk& t) { return t.size >= 4 && U32At(t.position + 8) == title_id; });
  if (titl == titles_.end()) return status::kFailure;
  // Entries of the title up to its first chapter, then those of that chapter.
  std::vector<MenuChunk> entries;
  for (const MenuChunk& chunk : Children(titl->position + kTitlRecordSize, titl->DataEnd())) {
    if (chunk.code == fourcc::kChap) {
      for (const MenuChunk& inner : Children(chunk.position + kChapRecordSize, chunk.DataEnd()))
        entries.push_back(inner);
      // Entries after the first chapter do not count, so the walk ends here.
      break;
    }
    entries.push_back(chunk);
  }
  for (const MenuChunk& entry : entries) {
    if (entry.code != fourcc::kMedt || entry.size + 8 < kMedtFixed) continue;
    const auto code = U32At(entry.position + 16);
    if (!code) return status::kFailure;
    // A subtitle entry ends the count, so audio listed after it is not included: '00dc', '01wb',
    // '02wb', '03sb' gives 2.
    if (StreamLetter(*code) == 's') break;
    if (StreamLetter(*code) == 'w') ++count;
  }
  return status::kOk;
}

int32_t AviMenuReader::GetChapterMedia(uint32_t title, uint32_t chapter, ChapterMedia& media) {
  media = {};
  const auto titl = Title(title);
  if (!titl) return mdia_ ? kBeyondChunks : status::kFailure;
  uint32_t n = 0;
  for (const MenuChunk& chap : Children(titl->position + kTitlRecordSize, titl->DataEnd())) {
    // As with buttons, the number advances on CHAP chunks alone, so media entries between them do
    // not shift it.
    if (chap.code != fourcc::kChap || n++ != chapter) continue;
    std::array<uint8_t, kChapRecordSize> record{};
    if (chap.size + 8 < kChapRecordSize || !ReadBytes(chap.position, record)) return status::kFailure;
    media.chapter = {LoadLe<uint32_t>(record.data() + 8), LoadLe<uint32_t>(record.data() + 12)};
    bool video = false, audio = false;
    for (const MenuChunk& entry : Children(chap.position + kChapRecordSize, chap.DataEnd())) {
      std::array<uint8_t, kMedtFixed> medt{};
      if (entry.code != fourcc::kMedt || entry.size + 8 < kMedtFixed || !ReadBytes(entry.position, medt)) continue;
      const char letter = StreamLetter(LoadLe<uint32_t>(medt.data() + 16));
      // Loaded as signed 32-bit and then widened, so negative values keep their sign.
      const int64_t first = LoadLe<int32_t>(medt.data() + 20);
      const int64_t second = LoadLe<int32_t>(medt.data() + 24);
      // The first video and the first audio entry count, in either order. A kind that is missing
      // keeps the defaults of `media`, and the call still succeeds.
      if (letter == 'd' && !video) {
        media.video_first = first, media.video_second = second, video = true;
      } else if (letter == 'w' && !audio) {
        media.audio_first = first, media.audio_second = second, audio = true;
      }
      if (video && audio) break;
    }
    return status::kOk;
  }
  return kBeyondChunks;
}

std::optional<MenuChunk> AviMenuReader::Mntk() {
  if (!mdia_) return std::nullopt;
  for (const MenuChunk& chunk : ListChildren(*mdia_))
    if (chunk.code == fourcc::kMntk) return chunk;
  return std::nullopt;
}

// A key that is not listed is no error: the result is kOk with `found` false. Callers need both
// before using `info`.
int32_t AviMenuReader::GetMediaStreamInfo(uint32_t key, MediaStreamInfo& info, bool& found) {
  info = {};
  found = false;
  if (!mdia_) return status::kFailure;
  const auto mntk = Mntk();
  if (!mntk) return status::kBadArgument;
  // Identifier and 64-bit position of the latest MEDS entry. The list is flat, and MEDT entries
  // belong to the MEDS before them, so the order of the walk matters.
  std::optional<std::pair<uint32_t, uint64_t>> meds;
  for (const MenuChunk& entry : ListChildren(*mntk)) {
    if (entry.code == fourcc::kMeds) {
      std::array<uint8_t, kMedsRecordSize> record{};
      if (entry.size + 8 < kMedsRecordSize || !ReadBytes(entry.position, record)) return status::kFailure;
      meds = {LoadLe<uint32_t>(record.data() + 8), LoadLe<uint64_t>(record.data() + 16)};
      continue;
    }
    if (entry.code != fourcc::kMedt || entry.size + 8 < kMedtFixed) continue;
    std::array<uint8_t, kMedtFixed> medt{};
    if (!ReadBytes(entry.position, medt)) return status::kFailure;
    if (LoadLe<uint32_t>(medt.data() + 8) != key) continue;
    // The entry repeats the identifier of its section; a mismatch, or no section yet, means that
    // the position would be the wrong one.
    if (!meds || LoadLe<uint32_t>(medt.data() + 12) != meds->first) return status::kFailure;
    info.section = meds->second;
    info.code = LoadLe<uint32_t>(medt.data() + 16);
    // The first character of the code is in the low byte. For '12wb' digit(0) is 1 and digit(1) is
    // 2, which gives stream number 12.
    const auto digit = [&](int i) { return uint8_t(((info.code >> (8 * i)) & 0xFF) - '0'); };
    info.number = uint8_t(digit(0) * 10 + digit(1));
    const char letter = StreamLetter(info.code);
    info.kind = letter == 'd' ? 0 : letter == 'w' ? 1 : 2;
    info.first = LoadLe<int32_t>(medt.data() + 20);
    info.second = LoadLe<int32_t>(medt.data() + 24);
    found = true;
    return status::kOk;
  }
  return status::kOk;
}

// The result runs parallel to the titles: a title without a usable MEDS entry still adds a 0, so
// that index n stays title n.
int32_t AviMenuReader::ListTitleMedia(std::vector<uint64_t>& positions) {
  positions.clear();
  if (titles_.empty()) return status::kFailure;
  for (const MenuChunk& titl : titles_) {
    uint64_t position = 0;
    for (const MenuChunk& chunk : Children(titl.position + kTitlRecordSize, titl.DataEnd())) {
      std::array<uint8_t, kMedsRecordSize> meds{};
      if (chunk.code != fourcc::kMeds || chunk.size + 8 < kMedsRecordSize) continue;
      if (!ReadBytes(chunk.position, meds)) return status::kFailure;
      position = LoadLe<uint64_t>(meds.data() + 16);
      break;
    }
    positions.push_back(position);
  }
  return status::kOk;
}

// Both outputs are cleared first, so the call can be repeated. MEDS 4096, MEDT 1, MEDT 2, MEDS
// 8192, MEDT 3 gives the positions 4096 and 8192 and the pairs (1, 4096), (2, 4096), (3, 8192).
int32_t AviMenuReader::FillMenuMediaContext(std::vector<uint64_t>& positions) {
  positions.clear();
  offsets_.clear();
  if (!mdia_) return status::kFailure;
  const auto mntk = Mntk();
  if (!mntk) return status::kBadArgument;
  std::optional<uint64_t> last;
  for (const MenuChunk& entry : ListChildren(*mntk)) {
    if (entry.code == fourcc::kMeds && entry.size + 8 >= kMedsRecordSize) {
      std::array<uint8_t, kMedsRecordSize> meds{};
      if (!ReadBytes(entry.position, meds)) return status::kFailure;
      last = LoadLe<uint64_t>(meds.data() + 16);
      positions.push_back(*last);
    } else if (entry.code == fourcc::kMedt && entry.size >= 4 && last && offsets_.size() < kMaxOffsets) {
      if (const auto key = U32At(entry.position + 8)) offsets_.emplace_back(*key, *last);
    }
  }
  return status::kOk;
}

// Entries are numbered over all children of the list, whatever their code, and the list is walked
// again on each call.
std::optional<MenuChunk> AviMenuReader::TrtbEntry(uint32_t entry) {
  if (!trtb_) return std::nullopt;
  const std::vector<MenuChunk> entries = ListChildren(*trtb_);
  if (entry >= entries.size()) return std::nullopt;
  return entries[entry];
}

std::optional<MenuChunk> AviMenuReader::TrtbItem(uint32_t entry, uint32_t item) {
  const auto list = TrtbEntry(entry);
  if (!list) return std::nullopt;
  const std::vector<MenuChunk> items = ListChildren(*list);
  if (item >= items.size()) return std::nullopt;
  return items[item];
}

int32_t AviMenuReader::CountTrtbEntries(uint32_t& count) {
  count = 0;
  if (!trtb_) return status::kFailure;
  count = uint32_t(ListChildren(*trtb_).size());
  return status::kOk;
}

int32_t AviMenuReader::GetTrtbEntryWord(uint32_t entry, uint32_t& word) {
  word = 0;
  // Tested before TrtbEntry, whose empty result could otherwise mean either a missing list or an
  // index past its end.
  if (!trtb_) return status::kFailure;
  const auto list = TrtbEntry(entry);
  if (!list) return kBeyondChunks;
  const auto value = list->size >= 4 ? U32At(list->position + 8) : std::nullopt;
  if (!value) return status::kFailure;
  word = *value;
  return status::kOk;
}

int32_t AviMenuReader::CountTrtbItems(uint32_t entry, uint32_t& count) {
  count = 0;
  if (!trtb_) return status::kFailure;
  const auto list = TrtbEntry(entry);
  if (!list) return kBeyondChunks;
  count = uint32_t(ListChildren(*list).size());
  return status::kOk;
}

int32_t AviMenuReader::GetTrtbItemTextSize(uint32_t entry, uint32_t item, uint32_t& size) {
  size = 0;
  if (!trtb_) return status::kFailure;
  const auto chunk = TrtbItem(entry, item);
  if (!chunk) return kBeyondChunks;
  const auto length = chunk->size + 8 >= kItemFixed ? U32At(chunk->position + 20) : std::nullopt;
  if (!length) return status::kFailure;
  // Adds the two zero bytes that GetTrtbItem puts after the text: a stored length of 10 needs a
  // buffer of 12.
  size = *length + 2;
  return status::kOk;
}

int32_t AviMenuReader::GetTrtbItem(uint32_t entry, uint32_t item, std::array<uint16_t, 2>& words,
                                   std::span<uint8_t> text) {
  words = {};
  if (!trtb_) return status::kFailure;
  const auto chunk = TrtbItem(entry, item);
  if (!chunk) return kBeyondChunks;
  std::array<uint8_t, kItemFixed> record{};
  if (chunk->size + 8 < kItemFixed || !ReadBytes(chunk->position, record)) return status::kFailure;
  words = {LoadLe<uint16_t>(record.data() + 16), LoadLe<uint16_t>(record.data() + 18)};
  // A null buffer asks for the two words alone, and the text length is then not checked.
  if (text.data() == nullptr) return status::kOk;
  const uint64_t length = LoadLe<uint32_t>(record.data() + 20);
  if (length > chunk->size + 8ull - kItemFixed) return status::kFailure;
  if (text.size() < length + 2) {
    // Reports the needed size in the first byte, which has room for its low 8 bits; a length of 10
    // gives 12. GetTrtbItemTextSize returns the full number.
    if (!text.empty()) text[0] = uint8_t(length + 2);
    return status::kBadArgument;
  }
  if (!ReadBytes(chunk->position + kItemFixed, text.first(size_t(length)))) return status::kFailure;
  text[size_t(length)] = 0;
  text[size_t(length) + 1] = 0;
  return status::kOk;
}

}  // namespace qva::avi

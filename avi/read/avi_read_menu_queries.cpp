// The queries about a file's menu and its menu-media sections, answered from the menu reader and from the
// menu-media title. Reached from GetInfo for every query that the reader does not answer itself. Each value type has
// one table of QIDs; a failing menu-reader operation answers -7 for the numeric and text types, and its own result
// for records.
#include <algorithm>
#include <array>
#include <cstring>

#include "avi/avi_stream_format.h"
#include "avi/menu/avi_menu_reader.h"
#include "avi/read/avi_query_record.h"
#include "avi/read/avi_reader.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// Takes a query that has already been sent to the menu side, splits it by value type and fills the
// caller's QueryValue. QueryMenu binds the reader, the menu reader, its navigation words and the
// caller's index into one Query, which is passed to the answer functions. Answers about the
// current place take their keys from the navigation words, so those must be set beforehand;
// answers about an entry the caller names take it from the index. 16-bit and record queries go
// through tables of function pointers, the other types through comparisons of the QID. Results
// about menu media come from the section the reader has selected, and read as empty or -1 while
// none is.
constexpr uint8_t kRecordVersion = 16;
// Replaces the menu reader's own failure code, so a 16-bit caller cannot tell a bad argument from
// a read error unless the row sets own_failures.
constexpr int32_t kMenuReadFailure = -7;
// Given by HasChapters for any failed count, and by TopMenuSize for a failure other than a bad
// argument.
constexpr int32_t kNoAnswer = -4;
// One millisecond is 10,000 units of 100 ns. ChapterMediaRecord scales audio times by it when no
// section video can turn frames into time.
constexpr uint64_t kTicksPerMs = 10'000;

// The ten navigation words.
enum Word {
  // The values index Query::state, so they must keep the order in which the menu reader holds its
  // words. Word 1 has no name because no answer here reads it.
  kTitle = 0,
  kChapter = 2,
  kTrtbEntry = 3,
  kTrtbItem = 4,
  kGroup = 5,
  kMenu = 6,
  kButton = 7,
  kAction = 8,
  // Not a place but a choice of list: 0 and 1 are the two action lists of the menu, 2 is the list
  // of the button. CurrentAction refuses other values.
  kActionList = 9
};

// Gives all answers one signature, which is what lets them sit in tables. It holds references, so
// it must not outlive the QueryMenu call that builds it.
struct Query {
  AviReader& reader;
  AviMenuReader& menu;
  const std::array<uint32_t, 10>& state;
  // What it counts depends on the QID: a title, menu, group, button, stream or section. Most uses
  // cast it to uint32_t without a test, so -1 reaches the menu reader as 4,294,967,295.
  int32_t index;
  AviTitle& section() { return reader.menu_media(); }
  // Gives 0 while no section is selected, without looking at the stream lists. Video is 0 or 1
  // because a title holds one optional video, and a kind that is neither video nor audio is
  // counted as subtitles.
  uint32_t Kept(BlockType kind) {
    AviTitle& s = section();
    if (s.selected < 0) return 0;
    return kind == BlockType::kVideo   ? (s.video ? 1 : 0)
           : kind == BlockType::kAudio ? uint32_t(s.audio.size())
                                       : uint32_t(s.subtitles.size());
  }
};

// ---- Type 3: a 16-bit answer.
using Count16 = int32_t (*)(Query&, uint32_t&);

// Answers a fixed number without asking the menu, so it cannot fail.
template <uint32_t kValue>
int32_t Constant(Query&, uint32_t& n) {
  n = kValue;
  return status::kOk;
}
// Takes one little-endian 32-bit number out of the current group's 28-byte record. kOffset may be
// at most 24, or the load would run past the array, which starts zeroed.
template <size_t kOffset>
int32_t Lgmn(Query& q, uint32_t& n) {
  std::array<uint8_t, 28> record{};
  const int32_t result = q.menu.GetGroupRecord(q.state[kGroup], record);
  n = LoadLe<uint32_t>(record.data() + kOffset);
  return result;
}
// Sets n even when the lookup failed, because QueryMenu stores n before it looks at the result.
template <size_t kWord>
int32_t Wmen(Query& q, uint32_t& n) {
  MenuRecord record;
  const int32_t result = q.menu.GetMenuRecord(q.state[kMenu], record);
  n = record.words[kWord];
  return result;
}
// Answers a character code through a 16-bit count: a name whose first character is 'r' gives 114.
int32_t WmenInitial(Query& q, uint32_t& n) {
  MenuRecord record;
  const int32_t result = q.menu.GetMenuRecord(q.state[kMenu], record);
  n = NameCharacter(record.name, 0);
  return result;
}
// Buttons are numbered within their menu, so both the menu word and the button word have to be set
// for this to find the right one.
template <size_t kWord>
int32_t Bmen(Query& q, uint32_t& n) {
  ButtonRecord record;
  const int32_t result = q.menu.GetButtonRecord(q.state[kMenu], q.state[kButton], record);
  n = record.words[kWord];
  return result;
}
int32_t ButtonMedia(Query& q, uint32_t& n) {
  ButtonRecord record;
  // Word 1 of the button is the key for the media lookup below, so without the button there is
  // nothing to look up and the first failure ends the answer.
  if (const int32_t result = q.menu.GetButtonRecord(q.state[kMenu], q.state[kButton], record); result != 0)
    return result;
  MediaStreamInfo info;
  bool found = false;
  const int32_t result = q.menu.GetMediaStreamInfo(record.words[1], info, found);
  n = uint32_t(info.first);
  return result;
}
// A button that has no such record answers 0 with success, which the caller cannot tell from a
// stored 0.
template <size_t kWord>
int32_t Mrec(Query& q, uint32_t& n) {
  std::optional<std::array<uint32_t, 4>> mrec;
  const int32_t result = q.menu.GetMenuButtonMrec(q.state[kMenu], q.state[kButton], mrec);
  n = mrec ? (*mrec)[kWord] : 0;
  return result;
}
// Works as Lgmn does, over the current title's 40-byte record. Offsets 8 and 12 are the fields
// that TitleProp also reports.
template <size_t kOffset>
int32_t Titl(Query& q, uint32_t& n) {
  std::array<uint8_t, 40> record{};
  const int32_t result = q.menu.GetTitleRecord(q.state[kTitle], record);
  n = LoadLe<uint32_t>(record.data() + kOffset);
  return result;
}
int32_t Chapters(Query& q, uint32_t& n) { return q.menu.CountChapters(q.state[kTitle], n); }
// Asks about the title given by the index, where Chapters uses the current one. A title that
// cannot be counted gives -4, so it is not mistaken for a title with no chapters.
int32_t HasChapters(Query& q, uint32_t& n) {
  uint32_t count = 0;
  if (q.menu.CountChapters(uint32_t(q.index), count) != status::kOk) return kNoAnswer;
  n = count > 0 ? 1 : 0;
  return status::kOk;
}
// The same word that ChapterMediaRecord stores at byte 12.
int32_t ChapterWord(Query& q, uint32_t& n) {
  ChapterMedia media;
  const int32_t result = q.menu.GetChapterMedia(q.state[kTitle], q.state[kChapter], media);
  n = media.chapter[1];
  return result;
}
// Fixed to top menu 0; TopMenuRecord asks the same for the top menu the caller names.
int32_t FirstMenuWord(Query& q, uint32_t& n) { return q.menu.GetFirstMenuWord(0, n); }
int32_t MenuSetWord(Query& q, uint32_t& n) {
  n = q.menu.MenuSetWord27();
  return status::kOk;
}
int32_t TopMenus(Query& q, uint32_t& n) { return q.menu.CountTopMenus(n); }
int32_t Groups(Query& q, uint32_t& n) { return q.menu.CountMenuGroups(n); }
int32_t GroupSize(Query& q, uint32_t& n) { return q.menu.GetMenuGroupSize(q.state[kGroup], n); }
// Sorts the failures itself: a bad argument becomes -7 and the rest -4. Its row must keep
// own_failures set, or QueryMenu would turn both into -7.
int32_t TopMenuSize(Query& q, uint32_t& n) {
  const int32_t result = q.menu.GetTopMenuSize(uint32_t(q.index), n);
  return result == status::kOk ? result : result == status::kBadArgument ? kMenuReadFailure : kNoAnswer;
}
int32_t Buttons(Query& q, uint32_t& n) { return q.menu.CountButtons(q.state[kMenu], n); }
// kWhich is 0 or 1, the same two list numbers that CurrentAction takes from the action list word.
template <uint32_t kWhich>
int32_t HasList(Query& q, uint32_t& n) {
  bool present = false;
  const int32_t result = q.menu.HasMenuActionList(q.state[kMenu], kWhich, present);
  n = present ? 1 : 0;
  return result;
}
template <uint32_t kWhich>
int32_t MenuActions(Query& q, uint32_t& n) {
  return q.menu.CountMenuActions(q.state[kMenu], kWhich, n);
}
int32_t ButtonActions(Query& q, uint32_t& n) { return q.menu.CountButtonActions(q.state[kMenu], q.state[kButton], n); }
// Folds any failure into a bad argument, which reaches the caller because the row owns its
// failures.
int32_t TrtbEntries(Query& q, uint32_t& n) {
  return q.menu.CountTrtbEntries(n) == status::kOk ? status::kOk : status::kBadArgument;
}
int32_t TrtbItems(Query& q, uint32_t& n) { return q.menu.CountTrtbItems(q.state[kTrtbEntry], n); }
int32_t TrtbWord(Query& q, uint32_t& n) {
  if (q.menu.GetTrtbEntryWord(q.state[kTrtbEntry], n) == status::kOk) return status::kOk;
  // QueryMenu stores n before it returns the failure, so the caller finds 65535 in the value
  // together with the bad-argument result.
  n = 0xFFFF;
  return status::kBadArgument;
}
// With no section selected this is 0 and still a success.
template <BlockType kKind>
int32_t SectionKept(Query& q, uint32_t& n) {
  n = q.Kept(kKind);
  return status::kOk;
}

struct Count16Row {
  uint32_t qid;
  Count16 answer;
  bool own_failures;  // the row's failures are its answer, not -7
};

// Searched from the top, and the order has no meaning. A row is reached only when QueryIdType
// gives the 16-bit type for its QID; those written as numbers end in 03. Several QIDs may share
// one answer, as 0x400903 and 0x400c03 do.
constexpr Count16Row kCount16Rows[] = {
    {0x408003, Constant<1>, false},
    {0x408103, Constant<1>, false},
    {0x410503, Constant<1>, false},
    {0x410603, Constant<1>, false},
    {0x410c03, Constant<1>, false},
    {0x411103, Constant<1>, false},
    {0x450603, Constant<1>, false},
    {0x450703, Constant<1>, false},
    {0x402403, Constant<0>, false},
    {0x402503, Constant<0>, false},
    {0x400303, FirstMenuWord, false},
    {0x403103, MenuSetWord, false},
    {0x410103, TopMenus, false},
    {0x410203, Groups, false},
    {0x410303, GroupSize, false},
    {0x410403, TopMenuSize, true},
    {0x400503, Lgmn<20>, false},
    {0x400603, Lgmn<24>, false},
    {0x420203, Wmen<0>, false},
    {0x400903, Wmen<3>, false},
    {0x400c03, Wmen<3>, false},
    {0x400803, WmenInitial, false},
    {0x400b03, WmenInitial, false},
    {0x410903, Buttons, false},
    {0x410a03, HasList<0>, false},
    {0x410b03, HasList<1>, false},
    {0x450803, MenuActions<0>, false},
    {0x450903, MenuActions<1>, false},
    {0x450a03, ButtonActions, false},
    {0x420303, Bmen<0>, false},
    {0x402103, Bmen<2>, false},
    {0x402203, Bmen<3>, false},
    {0x400f03, Bmen<4>, false},
    {0x402003, Bmen<5>, false},
    {0x400e03, ButtonMedia, false},
    {0x402603, Mrec<0>, false},
    {0x402703, Mrec<1>, false},
    {0x402803, Mrec<2>, false},
    {0x402903, Mrec<3>, false},
    {0x420003, Titl<8>, false},
    {0x412803, Titl<12>, false},
    {QVA_QID_CHAPTERS_CHAPTER_COUNT, Chapters, false},
    {0x411003, Chapters, false},
    {0x411603, HasChapters, true},
    {0x412603, ChapterWord, false},
    {0x411803, TrtbEntries, true},
    {0x411903, TrtbItems, false},
    {0x412003, TrtbWord, true},
    {0x410703, SectionKept<BlockType::kAudio>, false},
    {0x642003, SectionKept<BlockType::kAudio>, false},
    {0x450303, SectionKept<BlockType::kVideo>, false},
    {0x641003, SectionKept<BlockType::kVideo>, false},
    {0x450403, SectionKept<BlockType::kSubtitle>, false},
    {0x643003, SectionKept<BlockType::kSubtitle>, false},
};

// ---- Type 5: a 32-bit answer.
constexpr uint32_t kQidHasMenuPosition = 0x100505, kQidSectionVideoLength = 0x110605, kQidSectionCount = 0x640005,
                   kQidSectionStreams = 0x640205, kQidTrtbItemTextSize = 0x412205;
// These QIDs differ only in the kind of stream they look for, so one loop at the end of Answer32
// serves them all.
constexpr std::array<std::pair<uint32_t, BlockType>, 3> kSectionTrackQids = {
    {{0x110705, BlockType::kVideo}, {0x110805, BlockType::kAudio}, {0x110905, BlockType::kSubtitle}}};

// Compares the QID with the known ones in turn. Some answers report a missing stream as -1 with
// success, so a caller has to check the number as well as the result.
int32_t Answer32(Query& q, uint32_t qid, int32_t& n) {
  AviTitle& section = q.section();
  if (qid == kQidHasMenuPosition) {
    // An empty position is an error, while a position of 0 is a success that answers 0. The two
    // must stay apart.
    if (!q.reader.menu_position()) return QVA_ERR_NO_MENU_FOUND;
    n = *q.reader.menu_position() != 0 ? 1 : 0;
    return status::kOk;
  }
  if (qid == kQidSectionCount) {
    n = int32_t(section.positions.size());
    return status::kOk;
  }
  if (qid == kQidSectionStreams) {
    // One video, two audio and three subtitle streams give 6. The cast keeps the sum within 16
    // bits, as the other counts are.
    n = int32_t(uint16_t(q.Kept(BlockType::kVideo) + q.Kept(BlockType::kAudio) + q.Kept(BlockType::kSubtitle)));
    return status::kOk;
  }
  if (qid == kQidSectionVideoLength) {
    // A video of length 0 answers 0, so -1 is left to mean that there is no section or that it has
    // no video.
    n = section.selected >= 0 && section.video ? int32_t(section.video->strh.length) : -1;
    return status::kOk;
  }
  if (qid == QVA_QID_MENU_SUGGESTED_BUFFER_SIZE) {
    uint32_t largest = 0;
    // The largest suggestion wins, so that one buffer suits the streams together: 4096 and 65536
    // give 65536. With no section selected the answer stays 0.
    if (section.selected >= 0)
      for (AviStream* stream : section.All()) largest = std::max(largest, stream->strh.suggested_buffer_size);
    n = int32_t(largest);
    return status::kOk;
  }
  if (qid == kQidTrtbItemTextSize) {
    uint32_t size = 0;
    // QueryMenu passes 32-bit results on unchanged, so the turn into -7 has to happen here.
    if (q.menu.GetTrtbItemTextSize(q.state[kTrtbEntry], q.state[kTrtbItem], size) != status::kOk)
      return kMenuReadFailure;
    n = int32_t(size);
    return status::kOk;
  }
  for (const auto& [track_qid, kind] : kSectionTrackQids) {
    if (qid != track_qid) continue;
    const AviStream* stream = section.selected >= 0 ? section.Find(kind, q.index) : nullptr;
    // The video answers 0 whatever number it carries; audio and subtitles answer their stored
    // number. An index that names no stream gives -1 with success.
    n = stream == nullptr ? -1 : kind == BlockType::kVideo ? 0 : int32_t(stream->number);
    return status::kOk;
  }
  return QVA_ERR_UNSUPPORTED_QID;
}

// ---- Type 10: characters into the caller's buffer.
int32_t AnswerText(Query& q, uint32_t qid, QueryValue* value) {
  auto* out = static_cast<char16_t*>(value->data.pointer);
  if (out == nullptr) return status::kBadArgument;
  // The size counts bytes, so 7 bytes have room for 3 characters. A size of 0 means no room here,
  // unlike in HasRoom, where it means unknown.
  const uint32_t room = value->size / sizeof(char16_t);
  if (qid == 0x41210a) {
    std::array<uint16_t, 2> words{};
    // Two characters are enough because no zero is written after them; the caller must not read
    // the result as a terminated string.
    if (room < 2) return kMenuReadFailure;
    if (q.menu.GetTrtbItem(q.state[kTrtbEntry], q.state[kTrtbItem], words, {}) != status::kOk) return kMenuReadFailure;
    out[0] = char16_t(words[0]);
    out[1] = char16_t(words[1]);
    return status::kOk;
  }
  if (qid == 0x41230a) {
    std::array<uint16_t, 2> words{};
    // The text goes out as raw bytes, so the span takes the full byte size and not the character
    // count. A caller can ask for kQidTrtbItemTextSize first to learn how much to provide. The
    // words are fetched along with it and dropped.
    const std::span<uint8_t> text(reinterpret_cast<uint8_t*>(out), value->size);
    return q.menu.GetTrtbItem(q.state[kTrtbEntry], q.state[kTrtbItem], words, text) == status::kOk ? status::kOk
                                                                                                   : kMenuReadFailure;
  }
  if (qid == 0x40040a) {
    std::array<uint8_t, 28> record{};
    // Room is tested first, so that a buffer too small for two characters and the closing zero
    // costs no lookup and is left untouched.
    if (room < 3 || q.menu.GetGroupRecord(q.state[kGroup], record) != status::kOk) return kMenuReadFailure;
    out[0] = LoadLe<uint16_t>(record.data() + 16);
    out[1] = LoadLe<uint16_t>(record.data() + 18);
    out[2] = 0;
    return status::kOk;
  }
  if (qid == 0x40300a) {
    // Two characters of the name and a closing zero are written, so three must fit.
    if (room < 3) return kMenuReadFailure;
    const auto name = q.menu.MenuSetName();
    out[0] = NameCharacter(name, 0);
    out[1] = NameCharacter(name, 1);
    out[2] = 0;
    return status::kOk;
  }
  return QVA_ERR_UNSUPPORTED_QID;
}

// ---- Type 11: records.
// The four bytes of an action word read as decimal text, as a signed 16-bit number.
int32_t ActionNumber(uint32_t word) {
  // The low byte is the first character: 0x20203231 holds '1', '2' and two spaces, and gives 12.
  std::array<char, 4> text{};
  for (size_t i = 0; i < 4; ++i) text[i] = char((word >> (8 * i)) & 0xFF);
  size_t i = 0;
  while (i < 4 && text[i] == ' ') ++i;
  bool negative = false;
  // A sign counts only directly after the leading spaces; the index moves past it so that the
  // digit loop starts on a digit. " -5 " gives -5.
  if (i < 4 && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int32_t value = 0;
  // Stops at the first character that is not a digit: "7x" gives 7, and a text without digits
  // gives 0. Four digits give at most 9999, so the 16-bit cast below loses nothing.
  for (; i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return int16_t(negative ? -value : value);
}

// Writes the kind at byte 0 and then a layout that depends on it. Bytes that a kind does not use
// keep what the caller had there, so a reader of the record must look at the kind first.
int32_t CurrentAction(Query& q, QueryValue*, uint8_t* record) {
  MenuAction action;
  int32_t result = status::kOk;
  // Lists 0 and 1 are looked up by menu alone, list 2 needs the button word as well.
  switch (q.state[kActionList]) {
    case 0:
    case 1: result = q.menu.ReadMenuAction(q.state[kMenu], q.state[kActionList], q.state[kAction], action); break;
    case 2: result = q.menu.ReadButtonAction(q.state[kMenu], q.state[kButton], q.state[kAction], action); break;
    default: return status::kBadArgument;
  }
  if (result != status::kOk) return result;
  // Stored before the switch, so an unknown kind is still visible in the record although the call
  // answers a bad argument.
  StoreLe<uint32_t>(record, action.kind);
  const uint32_t title = action.words[1];
  switch (action.kind) {
    case 0:
      // The text counts from one and the record from zero: "3" is stored as 2, and a text without
      // digits as -1.
      StoreLe<int32_t>(record + 4, ActionNumber(action.words[2]) - 1);
      StoreLe<uint16_t>(record + 8, uint16_t(title));
      break;
    case 1: {
      uint32_t audio = 0;
      // A count that fails is taken as 0 and does not fail the query; the number is then just
      // lowered by one.
      if (q.menu.CountTitleAudioMedia(title, audio) != status::kOk) audio = 0;
      // Numbers of this kind run on after the title's audio media. With 2 of those, the text "5"
      // is stored as 5 - 2 - 1 = 2.
      StoreLe<int32_t>(record + 4, ActionNumber(action.words[2]) - int32_t(audio) - 1);
      StoreLe<uint16_t>(record + 8, uint16_t(title));
      break;
    }
    case 2:
      // A second word that repeats the first is stored as -1: 4 and 4 give -1, while 4 and 7 give
      // 7.
      StoreLe<int32_t>(record + 4, action.words[2] == title ? -1 : int32_t(action.words[2]));
      StoreLe<uint16_t>(record + 8, uint16_t(title));
      break;
    case 3:
    // These kinds carry one 16-bit number at byte 4, where kinds 0 to 2 have a 32-bit one.
    case 5: StoreLe<uint16_t>(record + 4, uint16_t(title)); break;
    case 4:
      StoreLe<uint16_t>(record + 4, uint16_t(title));
      StoreLe<uint16_t>(record + 6, uint16_t(action.words[2]));
      break;
    default: return status::kBadArgument;
  }
  return status::kOk;
}

// The chapter comes from the navigation words, and the index names the menu-media section whose
// video turns frames into time.
int32_t ChapterMediaRecord(Query& q, QueryValue*, uint8_t* record) {
  ChapterMedia media;
  // The lookup comes before the record is cleared, so a failure leaves the caller's bytes as they
  // were.
  if (const int32_t result = q.menu.GetChapterMedia(q.state[kTitle], q.state[kChapter], media); result != 0)
    return result;
  std::fill_n(record, 48, 0);
  record[0] = kRecordVersion;
  StoreLe<uint32_t>(record + 4, media.chapter[0]);
  StoreLe<uint32_t>(record + 12, media.chapter[1]);
  StoreLe<int64_t>(record + 16, media.video_first);
  StoreLe<int64_t>(record + 24, media.video_second);
  // The fallback for a chapter without a usable section: 1500 ms becomes 15,000,000.
  int64_t first = media.audio_first * int64_t(kTicksPerMs);
  int64_t second = media.audio_second * int64_t(kTicksPerMs);
  // A section that cannot be selected is no error here; the times worked out from the audio values
  // above stay in place.
  if (q.reader.SelectMenuMediaForQuery(q.index) == status::kOk && q.section().video) {
    // Frames of the section's video, in 100-ns units.
    first = q.section().video->TimeOfTicks(uint64_t(std::max<int64_t>(media.video_first, 0)));
    // Negative frame numbers, for the first time as for this one, are raised to 0 before the cast,
    // which would otherwise make them huge unsigned values.
    second = q.section().video->TimeOfTicks(uint64_t(std::max<int64_t>(media.video_second, 0)));
  }
  StoreLe<int64_t>(record + 32, first);
  StoreLe<int64_t>(record + 40, second);
  return status::kOk;
}

// The kind of a menu from the first letter of its name.
int32_t MenuKindOf(const std::vector<uint8_t>& name) {
  // The kind is the second number, not the place in the table, so rows may be moved or added
  // without changing the others.
  constexpr std::array<std::pair<char16_t, int32_t>, 7> kKinds = {
      {{u'a', 3}, {u'c', 2}, {u'f', 5}, {u'o', 6}, {u'r', 0}, {u's', 4}, {u't', 1}}};
  // Setting bit 0x20 makes ASCII capitals small: 'R' is 0x52, becomes 0x72, 'r', and gives kind 0.
  // A letter that is not listed gives -1.
  const auto c = char16_t(NameCharacter(name, 0) | 0x20);
  for (const auto& [letter, kind] : kKinds)
    if (c == letter) return kind;
  return -1;
}

// Room for `needed` bytes at the record; a size of 0 means the caller did not say.
bool HasRoom(const QueryValue* value, uint32_t needed) { return value->size == 0 || value->size >= needed; }

// The bytes of the menu RIFF's 'MENU' chunk, when they fit.
int32_t MenuChunk(Query& q, QueryValue* value, uint8_t* record) {
  // The length depends on the file, so the row asks for no fixed room and the size is checked
  // here. A size of 0 is therefore not "unknown": any chunk with data is refused.
  if (!q.reader.menu_position()) return status::kFailure;
  const uint64_t menu = *q.reader.menu_position();
  // The chunk header lies 24 bytes into the menu RIFF, and its 8 bytes put the data at 32. For a
  // menu at 1000 these are 1024 and 1032.
  const auto header = q.reader.source().HeaderAt(menu + 24);
  if (!header || header->code != FourCc("MENU") || header->size > value->size) return status::kFailure;
  return q.reader.source().ReadAt(menu + 32, std::span(record, header->size)) == status::kOk ? status::kOk
                                                                                             : status::kFailure;
}

// Lets a QID succeed with the record left as the caller had it. AnswerRecord still refuses a null
// pointer.
int32_t NothingToFill(Query&, QueryValue*, uint8_t*) { return status::kOk; }

// The section's counterpart of AviInfoAnswers::StreamFormat. A missing stream is an invalid handle
// here, where the title's answer says the index is out of range.
template <BlockType kKind>
int32_t SectionFormat(Query& q, QueryValue* value, uint8_t*) {
  AviTitle& section = q.section();
  if (section.selected < 0) return QVA_ERR_INVALID_STREAM_HANDLE;
  const AviStream* s = section.Find(kKind, q.index);
  if (s == nullptr) return QVA_ERR_INVALID_STREAM_HANDLE;
  return FillStreamFormat(value, *s);
}

// Reports the main title and not the section. A negative selection is raised to 0, because -1 cast
// to 16 bits would read as 65535.
int32_t OverlayMedia(Query& q, QueryValue*, uint8_t* record) {
  record[0] = kRecordVersion;
  StoreLe<uint16_t>(record + 2, uint16_t(std::max(q.reader.title().selected, 0)));
  return status::kOk;
}

// Byte 1 is not written and keeps the caller's value. The counts are 0 while no section is
// selected.
int32_t SectionMedia(Query& q, QueryValue*, uint8_t* record) {
  record[0] = kRecordVersion;
  StoreLe<uint16_t>(record + 2, uint16_t(q.Kept(BlockType::kVideo)));
  StoreLe<uint16_t>(record + 4, uint16_t(q.Kept(BlockType::kAudio)));
  StoreLe<uint16_t>(record + 6, uint16_t(q.Kept(BlockType::kSubtitle)));
  return status::kOk;
}

// The button is the one the index names within the current menu; the button word is not used.
// Words 4 and 5 go out ahead of words 2 and 3.
int32_t ButtonPlace(Query& q, QueryValue*, uint8_t* record) {
  ButtonRecord button;
  if (const int32_t result = q.menu.GetButtonRecord(q.state[kMenu], uint32_t(q.index), button); result != 0)
    return result;
  record[0] = kRecordVersion;
  StoreLe<uint16_t>(record + 2, uint16_t(button.words[4]));
  StoreLe<uint16_t>(record + 4, uint16_t(button.words[5]));
  StoreLe<uint16_t>(record + 6, uint16_t(button.words[2]));
  StoreLe<uint16_t>(record + 8, uint16_t(button.words[3]));
  return status::kOk;
}

int32_t ButtonTarget(Query& q, QueryValue*, uint8_t* record) {
  ButtonRecord button;
  if (const int32_t result = q.menu.GetButtonRecord(q.state[kMenu], uint32_t(q.index), button); result != 0)
    return result;
  record[0] = kRecordVersion;
  StoreLe<uint16_t>(record + 2, uint16_t(button.words[0]));
  MediaStreamInfo info;
  bool found = false;
  const int32_t result = q.menu.GetMediaStreamInfo(button.words[1], info, found);
  // A media that is not found leaves bytes 10 and 11 as the caller had them. The version and word
  // 0 are already written by then, even if the lookup failed.
  if (found) StoreLe<uint16_t>(record + 10, uint16_t(info.first));
  return result;
}

int32_t ButtonMrec(Query& q, QueryValue*, uint8_t* record) {
  std::optional<std::array<uint32_t, 4>> mrec;
  if (const int32_t result = q.menu.GetMenuButtonMrec(q.state[kMenu], uint32_t(q.index), mrec); result != 0)
    return result;
  record[0] = kRecordVersion;
  // Without the four words the answer is still a success, with the version alone written. A caller
  // can notice this only if it has preset bytes 4 to 19.
  if (mrec)
    for (size_t i = 0; i < 4; ++i) StoreLe<uint32_t>(record + 4 + 4 * i, (*mrec)[i]);
  return status::kOk;
}

int32_t GroupRecord(Query& q, QueryValue*, uint8_t* record) {
  uint32_t size = 0;
  std::array<uint8_t, 28> lgmn{};
  // Both lookups are finished before the first store, so a group that cannot be read leaves the
  // record untouched.
  if (const int32_t result = q.menu.GetMenuGroupSize(uint32_t(q.index), size); result != 0) return result;
  if (const int32_t result = q.menu.GetGroupRecord(uint32_t(q.index), lgmn); result != 0) return result;
  record[0] = kRecordVersion;
  StoreLe<uint32_t>(record + 4, size);
  // Up to two characters from LGMN +16 and +18, no more than LGMN +12 gives, ending at a zero character.
  const uint32_t most = std::min<uint32_t>(LoadLe<uint32_t>(lgmn.data() + 12), 2);
  uint32_t taken = 0;
  for (; taken < most; ++taken) {
    const uint16_t c = LoadLe<uint16_t>(lgmn.data() + 16 + 2 * taken);
    if (c == 0) break;
    StoreLe<uint16_t>(record + 8 + 2 * taken, c);
  }
  // Ends a text of one character: with 'A' followed by zero, one is taken and a zero goes to byte
  // 10.
  if (taken > 0 && taken < 2) StoreLe<uint16_t>(record + 8 + 2 * taken, 0);
  // Ends the text when both characters were taken.
  StoreLe<uint16_t>(record + 12, 0);
  // The two numbers are 32 bits wide in the group's record, and only their low 16 bits are kept.
  StoreLe<uint16_t>(record + 16, uint16_t(LoadLe<uint32_t>(lgmn.data() + 20)));
  StoreLe<uint16_t>(record + 18, uint16_t(LoadLe<uint32_t>(lgmn.data() + 24)));
  return status::kOk;
}

int32_t TopMenuRecord(Query& q, QueryValue*, uint8_t* record) {
  record[0] = kRecordVersion;
  uint32_t word = 0, size = 0;
  (void)q.menu.GetFirstMenuWord(uint32_t(q.index), word);
  // The result of the first-menu lookup is dropped; the size lookup below alone decides what the
  // query answers, and both numbers are stored even if it fails.
  StoreLe<uint32_t>(record + 8, word);
  const int32_t result = q.menu.GetTopMenuSize(uint32_t(q.index), size);
  StoreLe<uint32_t>(record + 4, size);
  return result;
}

int32_t MenuSetRecord(Query& q, QueryValue*, uint8_t* record) {
  // Clears the whole record first, so bytes that no field covers read as 0.
  std::fill_n(record, 24, 0);
  record[0] = kRecordVersion;
  // The counts start at 0 and their results are dropped, so a count that fails does not stop the
  // record; this answer always succeeds.
  uint32_t entries = 0, top = 0, groups = 0;
  (void)q.menu.CountTrtbEntries(entries);
  (void)q.menu.CountTopMenus(top);
  (void)q.menu.CountMenuGroups(groups);
  StoreLe<uint32_t>(record + 12, entries);
  StoreLe<uint32_t>(record + 16, top);
  StoreLe<uint32_t>(record + 20, groups);
  StoreLe<uint16_t>(record + 2, uint16_t(q.menu.MenuSetWord27()));
  const auto name = q.menu.MenuSetName();
  StoreLe<uint16_t>(record + 4, NameCharacter(name, 0));
  StoreLe<uint16_t>(record + 6, NameCharacter(name, 1));
  return status::kOk;
}

int32_t MenuRecordOf(Query& q, QueryValue*, uint8_t* record) {
  MenuRecord menu;
  // A menu record that cannot be read just leaves bytes 8 to 17 alone. The result comes from the
  // button count, so success does not prove that these fields were filled.
  if (q.menu.GetMenuRecord(uint32_t(q.index), menu) == status::kOk) {
    StoreLe<uint16_t>(record + 8, uint16_t(menu.words[0]));
    StoreLe<uint16_t>(record + 16, uint16_t(menu.words[3]));
    StoreLe<int32_t>(record + 12, MenuKindOf(menu.name));
  }
  uint32_t buttons = 0;
  const int32_t result = q.menu.CountButtons(uint32_t(q.index), buttons);
  StoreLe<uint32_t>(record + 4, buttons);
  return result;
}

using RecordAnswer = int32_t (*)(Query&, QueryValue*, uint8_t* record);

struct RecordRow {
  uint32_t qid;
  uint32_t room;  // the bytes the record needs, when the caller gives its size; 0: the answer checks itself
  RecordAnswer answer;
};

// The room of a row is the one size check its answer gets, so a field added at the end of a record
// must raise it too. ChapterMediaRecord stores up to byte 47 and asks for 48.
constexpr RecordRow kRecordRows[] = {
    {0x10070b, 0, MenuChunk},
    {QVA_QID_TITLEDATA_MENU_INFO, 0, NothingToFill},
    {QVA_QID_GET_STREAMS_PROP, 0, NothingToFill},
    {0x64120b, 0, SectionFormat<BlockType::kVideo>},
    {0x64220b, 0, SectionFormat<BlockType::kAudio>},
    {0x64320b, 0, SectionFormat<BlockType::kSubtitle>},
    {QVA_QID_GET_OVERLAY_MEDIA_PROP, 4, OverlayMedia},
    {0x85340b, 8, SectionMedia},
    {0x85180b, 12, ButtonPlace},
    {0x85240b, 12, ButtonTarget},
    {0x85100b, 20, ButtonMrec},
    {0x853c0b, 20, GroupRecord},
    {0x85400b, 12, TopMenuRecord},
    {0x855c0b, 24, MenuSetRecord},
    {0x85380b, 20, MenuRecordOf},
    {0x85040b, 48, ChapterMediaRecord},
    {0x13200b, 12, CurrentAction},
};

int32_t AnswerRecord(Query& q, uint32_t qid, QueryValue* value) {
  // Tested before the QID, so an unknown QID with a null pointer is a bad argument and not an
  // unsupported query.
  if (value->data.pointer == nullptr) return status::kBadArgument;
  const auto* row = std::ranges::find(kRecordRows, qid, &RecordRow::qid);
  if (row == std::end(kRecordRows)) return QVA_ERR_UNSUPPORTED_QID;
  // A size of 0 passes this test, and the caller then vouches for the room itself.
  if (row->room != 0 && !HasRoom(value, row->room)) return QVA_ERR_BUFFER_TOO_SMALL;
  return row->answer(q, value, static_cast<uint8_t*>(value->data.pointer));
}

}  // namespace

int32_t AviReader::QueryMenu(uint32_t qid, QueryValue* value, int32_t index) {
  if (value == nullptr) return status::kBadArgument;
  // A reader without a menu refuses here, before the value is touched.
  if (menu_ == nullptr) return QVA_ERR_UNSUPPORTED_QID;
  value->type = QueryIdType(qid);
  if (value->type == 0 || value->type > 11) return QVA_ERR_INVALID_QUERY_DTYPE;
  Query q{*this, *menu_, menu_->state(), index};
  switch (QueryValueType(value->type)) {
    case QueryValueType::kCount16: {
      value->size = 0;
      // Clears the full 64 bits, so a caller that reads more than the 16-bit count finds zeros
      // there.
      value->data.u64 = 0;
      const auto row = std::find_if(std::begin(kCount16Rows), std::end(kCount16Rows),
                                    [&](const Count16Row& r) { return r.qid == qid; });
      if (row == std::end(kCount16Rows)) return QVA_ERR_UNSUPPORTED_QID;
      uint32_t n = 0;
      const int32_t result = row->answer(q, n);
      // Keeps the low 16 bits, so 70,000 would read as 4,464. It is stored before the result is
      // checked, which lets TrtbWord hand out its 65535.
      value->data.count = uint16_t(n);
      if (result != status::kOk) return row->own_failures ? result : kMenuReadFailure;
      return status::kOk;
    }
    case QueryValueType::kInt32: {
      value->size = 0;
      value->data.u64 = 0;
      int32_t n = 0;
      // Unlike the 16-bit case, the result goes back as it is, including "no menu found" and
      // "unsupported".
      const int32_t result = Answer32(q, qid, n);
      value->data.i32 = n;
      return result;
    }
    case QueryValueType::kInt64:
    case QueryValueType::kUInt64: {
      value->size = 0;
      value->data.u64 = 0;
      // The media of menu `index`: the section that its media key names in the offset table (0: none).
      if (qid == QVA_QID_MENUMEDIA_OFFSET) {
        uint64_t position = 0;
        // A negative index and a failed lookup both end in success, with 0 as the position unless
        // the lookup set one.
        if (index >= 0) (void)menu_->GetMenuMediaOffset(uint32_t(index), position);
        value->data.u64 = position;
        return status::kOk;
      }
      if (qid == 0x110708) {
        // The same lookup for the menu named by the navigation words, so the index is ignored.
        uint64_t position = 0;
        (void)menu_->GetMenuMediaOffset(menu_->state()[kMenu], position);
        value->data.u64 = position;
        return status::kOk;
      }
      return QVA_ERR_UNSUPPORTED_QID;
    }
    // Text and record queries must not be cleared like the numbers: the pointer and the size in
    // the value are the caller's input.
    case QueryValueType::kText: return AnswerText(q, qid, value);
    case QueryValueType::kBuffer: return AnswerRecord(q, qid, value);
    case QueryValueType::kFlagOrRecord:
    default: value->size = 0, value->data.u64 = 0; return QVA_ERR_UNSUPPORTED_QID;
  }
}

}  // namespace qva::avi

// Queries about the editions of the selected title and the top-level chapters of the selected edition.
#include <algorithm>
#include <array>

#include "mkv/read/query_answers.h"
#include "mkv/read/reader_queries.h"
#include "util/text.h"
#include "util/unicode.h"

namespace qva::mkv {
namespace {

constexpr uint8_t kRecordVersion = 16;

const Edition* SelectedEdition(const Query& q) {
  size_t edition = q.reader.selected_edition();
  return q.seg && edition < q.seg->editions.size() ? &q.seg->editions[edition] : nullptr;
}

// A chapter without an end lasts until the next one, the last until the segment ends (less 1 ns).
uint64_t ChapterEnd(const SegmentRecord& seg, const std::vector<ChapterAtom>& atoms, size_t n) {
  if (atoms[n].end_ns) return *atoms[n].end_ns;
  if (n + 1 < atoms.size()) return atoms[n + 1].start_ns;
  double end = seg.duration.value_or(0.0) * double(seg.timecode_scale_ns);
  return end > 1 && end < 1.8e19 ? uint64_t(end) - 1 : atoms[n].start_ns;
}

// Chapter `n` of an edition: uid, start and end in 100-ns units, hidden and enabled.
int32_t AnswerChapterRecord(const Query& q, const Edition* edition, size_t n) {
  if (!edition || n >= edition->atoms.size()) return kNoChapter;
  const ChapterAtom& atom = edition->atoms[n];
  std::array<uint8_t, 56> record{};
  record[0] = kRecordVersion;
  StoreLe<uint32_t>(record.data() + 4, uint32_t(atom.uid));
  StoreLe<uint64_t>(record.data() + 32, atom.start_ns / 100);
  StoreLe<uint64_t>(record.data() + 40, ChapterEnd(*q.seg, edition->atoms, n) / 100);
  record[48] = atom.hidden;
  record[49] = atom.enabled;
  return SetRecord(q.value, record);
}

// An ordered edition lasts its playlist, in milliseconds; another the segment, in its own ticks.
double EditionDuration(const SegmentRecord& seg, const Edition& edition) {
  if (!edition.ordered) return seg.duration.value_or(0.0);
  double duration = 0;
  for (size_t i = 0; i < edition.atoms.size(); ++i) {
    if (edition.atoms[i].enabled)
      duration += double(ChapterEnd(seg, edition.atoms, i) - edition.atoms[i].start_ns) / 1e6;
  }
  return duration;
}

// The selected chapter of the selected edition (QVA_QID_SELECT_CHAPTER).
const ChapterAtom* SelectedAtom(const Query& q) {
  const Edition* edition = SelectedEdition(q);
  size_t atom = q.reader.selected_atom();
  return edition && atom < edition->atoms.size() ? &edition->atoms[atom] : nullptr;
}

}  // namespace

int32_t AnswerPlaylistCount(const Query& q) {
  auto ordered = [](const Edition& e) { return e.ordered; };
  SetU32(q.value, q.seg ? uint32_t(std::count_if(q.seg->editions.begin(), q.seg->editions.end(), ordered)) : 0);
  return 0;
}
// Chapter `index` of the first edition that is not ordered, whatever edition is selected: its times are the file's
// own (only an ordered edition moves its chapters onto a playlist's time line).
int32_t AnswerChapterInfo(const Query& q) {
  if (!q.seg || q.index < 0) return kNoChapter;
  auto plain =
      std::find_if(q.seg->editions.begin(), q.seg->editions.end(), [](const Edition& e) { return !e.ordered; });
  return AnswerChapterRecord(q, plain == q.seg->editions.end() ? nullptr : &*plain, size_t(q.index));
}
int32_t AnswerCurrentChapterInfo(const Query& q) {
  return AnswerChapterRecord(q, SelectedEdition(q), q.reader.selected_atom());
}

// The selected edition: its chapter count, duration and flags.
int32_t AnswerPlaylistProp(const Query& q) {
  const Edition* selected = SelectedEdition(q);
  if (!selected) return kNoChapter;
  const Edition& edition = *selected;
  if (!q.value->data.pointer || q.value->size < 24) return kTooSmall;
  auto* record = static_cast<uint8_t*>(q.value->data.pointer);
  record[0] = kRecordVersion;
  StoreLe<uint32_t>(record + 4, uint32_t(edition.atoms.size()));
  double duration = EditionDuration(*q.seg, edition);
  std::memcpy(record + 8, &duration, sizeof duration);
  record[16] = edition.hidden;
  record[17] = edition.is_default;
  record[18] = edition.ordered;
  q.value->type = uint8_t(QueryValueType::kBuffer);
  q.value->size = 24;
  return 0;
}

int32_t AnswerChapterDisplayCount(const Query& q) {
  const ChapterAtom* atom = SelectedAtom(q);
  if (!atom) return kNoChapter;
  SetU32(q.value, uint32_t(atom->displays.size()));
  return 0;
}
// Display `index` of the selected chapter, as texts for the caller to free.
int32_t AnswerChapterDisplay(const Query& q) {
  const ChapterAtom* atom = SelectedAtom(q);
  if (!atom) return kNoChapter;
  if (!q.value->data.pointer || q.value->size < sizeof(ChapterDisplayInfo)) return kTooSmall;
  auto* record = static_cast<ChapterDisplayInfo*>(q.value->data.pointer);
  *record = ChapterDisplayInfo{};
  if (q.index < 0 || size_t(q.index) >= atom->displays.size()) return kFailure;
  const ChapterDisplay& display = atom->displays[size_t(q.index)];
  PoolHandle pool = q.reader.pool();
  record->language = utilWcsDup(ToUtf16(display.language).c_str(), pool);
  record->country = display.country.empty() ? nullptr : utilWcsDup(ToUtf16(display.country).c_str(), pool);
  record->name = utilWcsDup(ToUtf16(display.string).c_str(), pool);
  return 0;
}

}  // namespace qva::mkv

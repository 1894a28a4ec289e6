// Chapters (editions of chapter atoms with their times, flags and display texts) and attached files with their
// times and links, from the writer's settings.
#include <algorithm>

#include "container/query_ids.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr int64_t kHundredNsPerMs = 10'000;

// For fixed arrays that may be full and so have no terminator: the search stops at the capacity.
std::u16string_view Field(const char16_t* text, size_t capacity) {
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(std::find(text, text + capacity, u'\0') - text)};
}

// A terminated text from outside; a null pointer is an empty text.
std::u16string_view Text(const char16_t* text) { return text == nullptr ? std::u16string_view() : text; }

// Keeps the low byte of each unit, which is enough for ASCII language, country and MIME codes;
// U+20AC would become the byte AC.
std::string NarrowText(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(static_cast<char>(c & 0xFF));
  return narrow;
}

// The value of a time query by its type; none for a type outside 1 to 8.
std::optional<int64_t> TimeValue(const QueryValue& value) {
  // Types 1 and 3 share a member with 2 and 4 and differ by the signed cast, which lets a narrow
  // -1, the mark for no end time, come through.
  switch (value.type) {
    case 1: return static_cast<int8_t>(value.data.flag);
    case 2: return value.data.flag;
    case 3: return static_cast<int16_t>(value.data.count);
    case 4: return value.data.count;
    case 5: return value.data.i32;
    case 6: return value.data.u32;
    case 7:
    case 8: return value.data.i64;
    default: return std::nullopt;
  }
}

}  // namespace

// Finds the atom and makes whatever is missing on the way: index 3 in an empty edition makes atoms
// 0 to 3. Null for a negative index or when an element cannot be made.
EbmlNode* MkvWriter::ChapterAtom(Title& title, int32_t chapter) {
  if (chapter < 0) return nullptr;
  EbmlNode* chapters = TopLevel(title, id::kChapters, true);
  if (chapters == nullptr) return nullptr;
  // Without a BEGIN the chapters go to the first edition.
  const size_t edition_index = static_cast<size_t>(std::max(title.edition_count, 1) - 1);
  // CHAPTERS_BEGIN only raises edition_count, so the editions themselves are made here. Counts 0
  // and 1 both give index 0; count 3 gives index 2 and makes the editions before it too.
  while (chapters->Count(id::kEditionEntry) <= edition_index) {
    EbmlNode* edition = New(*chapters, id::kEditionEntry);
    if (edition == nullptr || AddUint(*edition, id::kEditionUid, NewUid()) != status::kOk) return nullptr;
  }
  EbmlNode* edition = chapters->Find(id::kEditionEntry, edition_index);
  while (edition->Count(id::kChapterAtom) <= static_cast<size_t>(chapter)) {
    // The UID is given once, when the atom is made, so that tags can target it.
    EbmlNode* atom = New(*edition, id::kChapterAtom);
    if (atom == nullptr || AddUint(*atom, id::kChapterUid, NewUid()) != status::kOk) return nullptr;
  }
  return edition->Find(id::kChapterAtom, static_cast<size_t>(chapter));
}

// The index is a chapter of the newest edition, except for EDITION_ORDERED, where it is the
// edition.
int32_t MkvWriter::SetChapterValue(uint32_t qid, const QueryValue& value, int32_t index) {
  Title* title = CurrentTitle();
  if (title == nullptr) return status::kFailure;
  switch (qid) {
    case QVA_QID_CHAPTERS_BEGIN: ++title->edition_count; return status::kOk;
    case QVA_QID_EDITION_ORDERED: {
      EbmlNode* chapters = TopLevel(*title, id::kChapters, false);
      if (chapters == nullptr) return status::kFailure;
      EbmlNode* edition = index >= 0 ? chapters->Find(id::kEditionEntry, size_t(index)) : nullptr;
      // Editions are made by ChapterAtom, so this has to come after a chapter was set; for an
      // edition not there yet the request is dropped with kOk.
      return edition == nullptr ? status::kOk : AddUint(*edition, id::kEditionFlagOrdered, 1);
    }
    case QVA_QID_CHAPTERS_CHAPTER_STARTTIME:
    case QVA_QID_CHAPTERS_CHAPTER_ENDTIME: {
      // Checked before ChapterAtom, so that a value of a wrong type leaves no new atom behind.
      const std::optional<int64_t> time = TimeValue(value);
      if (!time) return status::kBadArgument;
      EbmlNode* atom = ChapterAtom(*title, index);
      if (atom == nullptr) return status::kFailure;
      if (qid == QVA_QID_CHAPTERS_CHAPTER_ENDTIME && *time == -1) return status::kOk;  // no end
      // Chapters cannot start before the file does.
      const uint64_t ms = static_cast<uint64_t>(std::max<int64_t>(0, *time / kHundredNsPerMs));
      // Whole milliseconds times the timecode scale: a time of 12,345,678 was cut to 1234 ms
      // above, and a negative one raised to 0.
      const uint64_t ns = ms * (kTimecodeScale & 0xFFFFFFFF);
      return AddUint(*atom, qid == QVA_QID_CHAPTERS_CHAPTER_STARTTIME ? id::kChapterTimeStart : id::kChapterTimeEnd,
                     ns);
    }
    case QVA_QID_CHAPTERS_CHAPTER_HIDDEN: {
      EbmlNode* atom = ChapterAtom(*title, index);
      if (atom == nullptr) return status::kFailure;
      return AddUint(*atom, id::kChapterFlagHidden, static_cast<uint64_t>(int64_t{int8_t(value.data.flag)}));
    }
    case QVA_QID_CHAPTERS_CHAPTER_NAME: {
      const auto* info = static_cast<const ChapterDisplayInfo*>(value.data.pointer);
      if (info == nullptr || (!info->language && !info->country && !info->name)) return status::kFailure;
      EbmlNode* atom = ChapterAtom(*title, index);
      if (atom == nullptr) return status::kFailure;
      // Built apart from the atom and added last, so a failure leaves no half-filled display,
      // though a newly made atom stays.
      std::unique_ptr<EbmlNode> display = EbmlNode::Create(*dictionary_, id::kChapterDisplay);
      if (display == nullptr) return status::kFailure;
      const std::string country = NarrowText(Text(info->country));
      const std::string language = NarrowText(Text(info->language));
      // An empty country or language is left out; an empty name is still written as long as its
      // pointer is not null.
      if ((!country.empty() && AddText(*display, id::kChapCountry, std::string_view(country)) != status::kOk) ||
          (!language.empty() && AddText(*display, id::kChapLanguage, std::string_view(language)) != status::kOk) ||
          (info->name != nullptr && AddText(*display, id::kChapString, Text(info->name)) != status::kOk)) {
        return status::kFailure;
      }
      return atom->Add(std::move(display)) == status::kOk ? status::kOk : status::kFailure;
    }
    default: return status::kBadArgument;
  }
}

int32_t MkvWriter::SetAttachment(const QueryValue& value, QueryValue* answer) {
  Title* title = CurrentTitle();
  auto* record = static_cast<AttachmentRecord*>(value.data.pointer);
  if (title == nullptr || record == nullptr) return status::kFailure;
  if (record->data == nullptr && record->data_size != 0) return status::kBadArgument;
  EbmlNode* attachments = TopLevel(*title, id::kAttachments, true);
  if (attachments == nullptr) return status::kFailure;
  std::unique_ptr<EbmlNode> file = EbmlNode::Create(*dictionary_, id::kAttachedFile);
  if (file == nullptr) return status::kFailure;
  // The flag must be exactly 1 for the given identifier to count; any other value gets a new UID.
  const uint64_t uid = record->use_given_identifier == 1 ? record->identifier : NewUid();
  if (AddBinary(*file, id::kFileData, ByteView(record->data, record->data_size)) != status::kOk ||
      AddText(*file, id::kFileDescription, Field(record->description, std::size(record->description))) != 0 ||
      AddText(*file, id::kFileName, Field(record->file_name, std::size(record->file_name))) != status::kOk ||
      AddText(*file, id::kFileMimeType,
              std::string_view(NarrowText(Field(record->mime_type, std::size(record->mime_type))))) != 0 ||
      AddUint(*file, id::kFileUid, uid) != status::kOk) {
    return status::kFailure;
  }
  // One nonzero time is enough to write both; two zeros mean that the file has no times.
  if (record->start_time != 0 || record->end_time != 0) {
    EbmlNode* end = nullptr;
    if (AddUint(*file, id::kAttachmentStartTime, record->start_time / kHundredNsPerMs) != status::kOk ||
        (end = New(*file, id::kAttachmentEndTime)) == nullptr ||
        end->SetUint(record->end_time / kHundredNsPerMs) != status::kOk) {
      return status::kFailure;
    }
    // Lowered to the title's end at finish, where it reached the file.
    end->mark = kMarkAttachmentEnd;
    end->wants_data_position = true;
    // Written back into the caller's record, so a record used again needs its end time set anew.
    record->end_time = 0;
  }
  if (attachments->Add(std::move(file)) != status::kOk) return status::kFailure;
  // The caller can pass this UID to SetAttachmentLink to tie a subtitle track to the file; on
  // failure the answer is left untouched.
  if (answer != nullptr) answer->data.u64 = uid;
  return status::kOk;
}

int32_t MkvWriter::SetAttachmentLink(const QueryValue& value, int32_t index) {
  Title* title = CurrentTitle();
  if (title == nullptr) return status::kFailure;
  // -1 stands for the last subtitle track: with a count of 3, index 2.
  if (index == -1) index = static_cast<int32_t>(title->counts[uint32_t(BlockType::kSubtitle)]) - 1;
  TrackRef* track = FindTrack(*title, BlockType::kSubtitle, index);
  if (track == nullptr) return status::kFailure;
  // The UID is stored as given and not looked up among the attachments, so with a caller's own
  // identifier the link may be set first.
  return AddUint(*track->entry, id::kAttachmentLink, value.data.u64);
}

}  // namespace qva::mkv

// Queries about the tags of the selected title: the selected tag (QVA_QID_TAGS_SET_CURRENTTAGIDX), its targets
// and simple tags, and the selected simple tag (QVA_QID_TAGS_SET_SIMPLETAGID), found at any depth by its key.
#include "mkv/read/query_answers.h"
#include "mkv/read/reader_queries.h"

namespace qva::mkv {
namespace {

// The answer about one simple tag: its key and how many simple tags it holds.
struct SimpleTagInfo {
  uint64_t key;
  uint32_t nested;
  uint32_t reserved;
};

const Tag* SelectedTag(const Query& q) {
  size_t tag = q.reader.selected_tag();
  return q.seg && tag < q.seg->tags.size() ? &q.seg->tags[tag] : nullptr;
}

const SimpleTag* FindSimpleTag(const std::vector<SimpleTag>& list, uint64_t key, int depth = 0) {
  if (depth > 16) return nullptr;
  for (const SimpleTag& tag : list) {
    if (tag.key == key) return &tag;
    if (const SimpleTag* found = FindSimpleTag(tag.children, key, depth + 1)) return found;
  }
  return nullptr;
}

const SimpleTag* SelectedSimpleTag(const Query& q) {
  const Tag* tag = SelectedTag(q);
  return tag ? FindSimpleTag(tag->simple_tags, q.reader.selected_simple_tag()) : nullptr;
}

int32_t AnswerSimpleTagInfo(const Query& q, const SimpleTag& simple) {
  return SetRecord(q.value, SimpleTagInfo{simple.key, uint32_t(simple.children.size()), 0});
}

// Target `index` of the selected tag; 0 with the value untouched past the list's end.
int32_t AnswerTarget(const Query& q, const std::vector<uint64_t> Tag::*list, bool track) {
  const Tag* tag = SelectedTag(q);
  if (!tag) return -2;
  const std::vector<uint64_t>& targets = tag->*list;
  if (q.index < 0 || size_t(q.index) >= targets.size()) return 0;
  uint64_t target = targets[size_t(q.index)];
  if (track) {
    // Track targets are answered as track numbers, resolved now: Tracks may follow Tags in the file.
    const TrackRecord* named = q.seg->TrackByUid(target);
    target = named ? named->number : 0;
  }
  SetU32(q.value, uint32_t(target));
  return 0;
}

// The size of a text of the selected simple tag with its zero byte, 0 without one; or the text itself.
const std::string* SimpleTagName(const SimpleTag& simple) { return &simple.name; }
const std::string* SimpleTagString(const SimpleTag& simple) { return simple.has_string ? &simple.string : nullptr; }
const std::string* SimpleTagLanguage(const SimpleTag& simple) { return &simple.language; }
using SimpleTagText = const std::string* (*)(const SimpleTag&);

int32_t AnswerTextSize(const Query& q, SimpleTagText text_of) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  const std::string* text = simple ? text_of(*simple) : nullptr;
  SetU32(q.value, text ? uint32_t(text->size() + 1) : 0);
  return 0;
}
int32_t AnswerText(const Query& q, SimpleTagText text_of) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  const std::string* text = simple ? text_of(*simple) : nullptr;
  if (!text) return -2;
  return SetTagText(q.value, *text);
}

}  // namespace

// The counts of the selected tag's simple tags and of its track, chapter, attachment and edition targets.
int32_t AnswerTagInfo(const Query& q) {
  const Tag* tag = SelectedTag(q);
  if (!tag) return -2;
  uint32_t words[5] = {uint32_t(tag->simple_tags.size()), uint32_t(tag->track_uids.size()),
                       uint32_t(tag->chapter_uids.size()), uint32_t(tag->attachment_uids.size()),
                       uint32_t(tag->edition_uids.size())};
  return SetRecord(q.value, words);
}

int32_t AnswerTagTargetTrack(const Query& q) { return AnswerTarget(q, &Tag::track_uids, true); }
int32_t AnswerTagTargetEdition(const Query& q) { return AnswerTarget(q, &Tag::edition_uids, false); }
int32_t AnswerTagTargetChapter(const Query& q) { return AnswerTarget(q, &Tag::chapter_uids, false); }
int32_t AnswerTagTargetAttachment(const Query& q) { return AnswerTarget(q, &Tag::attachment_uids, false); }

int32_t AnswerSimpleTagByIndex(const Query& q) {
  const Tag* tag = SelectedTag(q);
  if (!tag || q.index < 0 || size_t(q.index) >= tag->simple_tags.size()) return -1;
  return AnswerSimpleTagInfo(q, tag->simple_tags[size_t(q.index)]);
}
// The record carries the key in its first word and gets the key and the nested count back.
int32_t AnswerSimpleTagById(const Query& q) {
  if (!q.value->data.pointer || q.value->size < 16) return kTooSmall;
  uint64_t key = 0;
  std::memcpy(&key, q.value->data.pointer, sizeof key);
  const Tag* tag = SelectedTag(q);
  const SimpleTag* simple = tag ? FindSimpleTag(tag->simple_tags, key) : nullptr;
  if (!simple) return -2;
  return AnswerSimpleTagInfo(q, *simple);
}

int32_t AnswerSimpleTagNameSize(const Query& q) { return AnswerTextSize(q, SimpleTagName); }
int32_t AnswerSimpleTagName(const Query& q) { return AnswerText(q, SimpleTagName); }
int32_t AnswerSimpleTagStringSize(const Query& q) { return AnswerTextSize(q, SimpleTagString); }
int32_t AnswerSimpleTagString(const Query& q) { return AnswerText(q, SimpleTagString); }
int32_t AnswerSimpleTagLanguageSize(const Query& q) { return AnswerTextSize(q, SimpleTagLanguage); }
int32_t AnswerSimpleTagLanguage(const Query& q) { return AnswerText(q, SimpleTagLanguage); }

int32_t AnswerSimpleTagBinarySize(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  SetU32(q.value, simple ? uint32_t(simple->binary.size()) : 0);
  return 0;
}
int32_t AnswerSimpleTagBinary(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  if (!simple) return -2;
  return SetBuffer(q.value, simple->binary);
}

// The key of nested simple tag `index` of the selected simple tag.
int32_t AnswerSimpleTagChild(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  if (!simple || q.index < 0 || size_t(q.index) >= simple->children.size()) return -1;
  SetU64(q.value, simple->children[size_t(q.index)].key);
  return 0;
}

}  // namespace qva::mkv

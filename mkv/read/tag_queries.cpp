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

// Target `index` of the selected tag; 0 with the value untouched past the list's end. Every kind of target is
// answered as the number of the track that carries its UID, 0 when none does, resolved now: Tracks may follow
// Tags in the file.
int32_t AnswerTarget(const Query& q, const std::vector<uint64_t> Tag::*list) {
  const Tag* tag = SelectedTag(q);
  if (!tag) return kBadArgument;
  const std::vector<uint64_t>& targets = tag->*list;
  if (q.index < 0 || size_t(q.index) >= targets.size()) return 0;
  const TrackRecord* named = q.seg->TrackByUid(targets[size_t(q.index)]);
  SetU32(q.value, named ? uint32_t(named->number) : 0);
  return 0;
}

// The value's bytes as the file has them into the caller's buffer, which has room for them and, for a text, for
// the zero byte put after them.
int32_t PutTagValue(const Query& q, const TagValue& value, bool text) {
  auto* out = static_cast<uint8_t*>(q.value->data.pointer);
  if (int32_t result = ReadAt(q.reader.source(), value.position, out, size_t(value.size)); result != 0) return result;
  if (text) out[value.size] = 0;
  q.value->type = uint8_t(QueryValueType::kBuffer);
  q.value->size = uint32_t(value.size + (text ? 1 : 0));
  return 0;
}

// The size of a text of the selected simple tag with its zero byte, 0 without one; or its bytes as the file has
// them and a zero byte.
int32_t AnswerTextSize(const Query& q, TagValue SimpleTag::*value) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  const TagValue* text = simple ? &(simple->*value) : nullptr;
  SetU32(q.value, text && text->present ? uint32_t(std::min<uint64_t>(text->size + 1, UINT32_MAX)) : 0);
  return 0;
}
int32_t AnswerText(const Query& q, TagValue SimpleTag::*value) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  if (!simple) return kBadArgument;
  const TagValue& text = simple->*value;
  const uint64_t needed = text.size + 1;
  if (!q.value->data.pointer || q.value->size < needed) {
    q.value->size = text.size == 0 ? 0 : uint32_t(std::min<uint64_t>(needed, UINT32_MAX));
    return kTooSmall;
  }
  return PutTagValue(q, text, true);
}

}  // namespace

// The counts of the selected tag's simple tags and of its track, chapter, attachment and edition targets.
int32_t AnswerTagInfo(const Query& q) {
  const Tag* tag = SelectedTag(q);
  if (!tag) return kBadArgument;
  uint32_t words[5] = {uint32_t(tag->simple_tags.size()), uint32_t(tag->track_uids.size()),
                       uint32_t(tag->chapter_uids.size()), uint32_t(tag->attachment_uids.size()),
                       uint32_t(tag->edition_uids.size())};
  return SetRecord(q.value, words);
}

int32_t AnswerTagTargetTrack(const Query& q) { return AnswerTarget(q, &Tag::track_uids); }
int32_t AnswerTagTargetEdition(const Query& q) { return AnswerTarget(q, &Tag::edition_uids); }
int32_t AnswerTagTargetChapter(const Query& q) { return AnswerTarget(q, &Tag::chapter_uids); }
int32_t AnswerTagTargetAttachment(const Query& q) { return AnswerTarget(q, &Tag::attachment_uids); }

int32_t AnswerSimpleTagByIndex(const Query& q) {
  const Tag* tag = SelectedTag(q);
  if (!tag || q.index < 0 || size_t(q.index) >= tag->simple_tags.size()) return kFailure;
  return AnswerSimpleTagInfo(q, tag->simple_tags[size_t(q.index)]);
}
// The record carries the key in its first word and gets the key and the nested count back.
int32_t AnswerSimpleTagById(const Query& q) {
  if (!q.value->data.pointer || q.value->size < 16) return kTooSmall;
  uint64_t key = 0;
  std::memcpy(&key, q.value->data.pointer, sizeof key);
  const Tag* tag = SelectedTag(q);
  const SimpleTag* simple = tag ? FindSimpleTag(tag->simple_tags, key) : nullptr;
  if (!simple) return kBadArgument;
  return AnswerSimpleTagInfo(q, *simple);
}

int32_t AnswerSimpleTagNameSize(const Query& q) { return AnswerTextSize(q, &SimpleTag::name); }
int32_t AnswerSimpleTagName(const Query& q) { return AnswerText(q, &SimpleTag::name); }
int32_t AnswerSimpleTagStringSize(const Query& q) { return AnswerTextSize(q, &SimpleTag::string); }
int32_t AnswerSimpleTagString(const Query& q) { return AnswerText(q, &SimpleTag::string); }
int32_t AnswerSimpleTagLanguageSize(const Query& q) { return AnswerTextSize(q, &SimpleTag::language); }
int32_t AnswerSimpleTagLanguage(const Query& q) { return AnswerText(q, &SimpleTag::language); }

int32_t AnswerSimpleTagBinarySize(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  SetU32(q.value, simple ? uint32_t(std::min<uint64_t>(simple->binary.size, UINT32_MAX)) : 0);
  return 0;
}
// Nothing for an empty value; the bytes as the file has them.
int32_t AnswerSimpleTagBinary(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  if (!simple) return kBadArgument;
  const TagValue& binary = simple->binary;
  if (binary.size == 0) return 0;
  if (!q.value->data.pointer || q.value->size < binary.size) return kTooSmall;
  return PutTagValue(q, binary, false);
}

// The key of nested simple tag `index` of the selected simple tag.
int32_t AnswerSimpleTagChild(const Query& q) {
  const SimpleTag* simple = SelectedSimpleTag(q);
  if (!simple || q.index < 0 || size_t(q.index) >= simple->children.size()) return kFailure;
  SetU64(q.value, simple->children[size_t(q.index)].key);
  return 0;
}

}  // namespace qva::mkv

/*
 * Collects tag trees in memory through a table of plain functions and turns them into Matroska
 * elements on request. A caller creates a list on a writer, appends tags, gives them targets and
 * nested simple tags, and finally calls WriteTags. Until then the targets are only indexes and
 * track numbers; EmitTags looks them up in the current title's tree and writes the UIDs found
 * there. The writer owns its lists, each list its tags and each tag its simple tags, so the
 * pointers handed out are borrowed.
 */
#include "mkv/write/tag_builder.h"

#include <algorithm>
#include <new>

#include "mkv/write/mkv_writer.h"
#include "util/guarded.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// The pool argument is ignored here: the list is heap-allocated and belongs to the writer behind
// the handle, so the caller must not free it.
int32_t CreateList(MkvTagList** out, ModuleHandle writer, PoolHandle) {
  if (out == nullptr) return status::kBadArgument;
  MkvWriter* owner = MkvWriterFromHandle(writer);
  if (owner == nullptr) return status::kBadArgument;
  return Guarded([&] {
    *out = owner->NewTagList();
    return status::kOk;
  });
}

int32_t AddTag(MkvTag** out, MkvTagList* list, PoolHandle) {
  if (out == nullptr || list == nullptr) return status::kBadArgument;
  // Each tag sits behind its own unique_ptr, so the pointer handed out stays valid when the vector
  // grows and moves its elements.
  return Guarded([&] {
    *out = list->tags.emplace_back(std::make_unique<MkvTag>()).get();
    return status::kOk;
  });
}

// Returns kOk on every path, so a null *out is the only sign that nothing was created. With a
// parent the new node nests under it, otherwise it goes directly under the tag; the tag must be
// non-null in both cases.
int32_t AddSimpleTag(MkvTag* tag, MkvSimpleTag* parent, MkvSimpleTag** out, uintptr_t) {
  if (out == nullptr) return status::kOk;
  *out = nullptr;
  if (tag == nullptr) return status::kOk;
  (void)Guarded([&] {
    auto& siblings = parent != nullptr ? parent->children : tag->simple_tags;
    *out = siblings.emplace_back(std::make_unique<MkvSimpleTag>()).get();
    return status::kOk;
  });
  return status::kOk;
}

// The track number is stored unchecked. A number that matches no track makes the tag fail later,
// in BuildTargets.
int32_t AddTrackTarget(MkvTag* tag, uintptr_t, uint64_t track_number, PoolHandle) {
  if (tag == nullptr) return status::kBadArgument;
  return Guarded([&] {
    tag->track_targets.push_back(track_number);
    return status::kOk;
  });
}

// Stores an edition index and a chapter index within that edition. Negative values are accepted
// here and rejected when the tag is emitted.
int32_t AddChapterTarget(MkvTag* tag, int32_t edition, int32_t chapter, PoolHandle) {
  if (tag == nullptr) return status::kBadArgument;
  return Guarded([&] {
    tag->chapter_targets.emplace_back(edition, chapter);
    return status::kOk;
  });
}

int32_t AddEditionTarget(MkvTag* tag, int32_t edition, PoolHandle) {
  if (tag == nullptr) return status::kBadArgument;
  return Guarded([&] {
    tag->edition_targets.push_back(edition);
    return status::kOk;
  });
}

int32_t AddAttachmentTarget(MkvTag* tag, uint32_t value, PoolHandle) {
  if (tag == nullptr) return status::kBadArgument;
  return Guarded([&] {
    tag->attachment_targets.push_back(value);
    return status::kOk;
  });
}

// Shared by the three text setters, with the member pointer choosing the field. The text is
// copied, and a second call replaces the first. An empty string still sets the optional, so
// EmitSimpleTag writes that element, whereas a field never set is left out.
int32_t SetText(void* context, MkvSimpleTag* simple_tag, const char16_t* text,
                std::optional<std::u16string> MkvSimpleTag::*field) {
  if (context == nullptr || simple_tag == nullptr || text == nullptr) return status::kBadArgument;
  return Guarded([&] {
    simple_tag->*field = std::u16string(text);
    return status::kOk;
  });
}

int32_t SetTagName(void* context, MkvSimpleTag* simple_tag, const char16_t* name) {
  return SetText(context, simple_tag, name, &MkvSimpleTag::name);
}
int32_t SetTagString(void* context, MkvSimpleTag* simple_tag, const char16_t* text) {
  return SetText(context, simple_tag, text, &MkvSimpleTag::text);
}
int32_t SetTagLanguage(void* context, MkvSimpleTag* simple_tag, const char16_t* text) {
  return SetText(context, simple_tag, text, &MkvSimpleTag::language);
}

// A simple tag has one binary slot, shared by the TagBinary and TagJpeg setters: the later call
// replaces both the bytes and the element id. Null data is allowed with size 0, which empties the
// slot, and EmitSimpleTag then writes no binary element.
int32_t SetBinary(MkvSimpleTag* simple_tag, const uint8_t* data, uint32_t size, uint64_t element_id) {
  if (simple_tag == nullptr || (data == nullptr && size != 0)) return status::kBadArgument;
  return Guarded([&] {
    simple_tag->binary.assign(data, data + size);
    simple_tag->binary_id = element_id;
    return status::kOk;
  });
}

int32_t SetTagBinary(MkvTag*, MkvSimpleTag* simple_tag, const uint8_t* data, uint32_t size) {
  return SetBinary(simple_tag, data, size, id::kTagBinary);
}
int32_t SetTagJpeg(MkvTag*, MkvSimpleTag* simple_tag, const uint8_t* data, uint32_t size) {
  return SetBinary(simple_tag, data, size, id::kTagJpeg);
}

int32_t WriteTags(MkvTagList* list) {
  if (list == nullptr || list->writer == nullptr) return status::kBadArgument;
  return Guarded([&] { return list->writer->EmitTags(*list); });
}

// Designated initialisers must follow the member order of ModuleMenuTable, so an entry cannot be
// moved here alone.
constexpr ModuleMenuTable kTable = {
    .CreateList = CreateList,
    .AddTag = AddTag,
    .AddSimpleTag = AddSimpleTag,
    .AddTrackTarget = AddTrackTarget,
    .AddChapterTarget = AddChapterTarget,
    .AddEditionTarget = AddEditionTarget,
    .AddAttachmentTarget = AddAttachmentTarget,
    .SetTagName = SetTagName,
    .SetTagString = SetTagString,
    .SetTagLanguage = SetTagLanguage,
    .SetTagBinary = SetTagBinary,
    .WriteTags = WriteTags,
    .SetTagJpeg = SetTagJpeg,
};

}  // namespace

const ModuleMenuTable& MkvTagBuilderTable() { return kTable; }

// The back pointer lets WriteTags reach the writer from the list alone, without a handle.
MkvTagList* MkvWriter::NewTagList() {
  auto list = std::make_unique<MkvTagList>();
  list->writer = this;
  return tag_lists_.emplace_back(std::move(list)).get();
}

// Turns the recorded targets into UID elements under `targets`. Chapter target (0, 2), for
// example, looks up edition index 0, then chapter index 2 inside it, and writes that atom's
// ChapterUID as a TagChapterUID. On failure `targets` may be partly filled, so the caller has to
// discard it.
int32_t MkvWriter::BuildTargets(Title& title, EbmlNode& targets, const MkvTag& tag) {
  // Every target must resolve: a tag whose target is missing would otherwise widen to the whole file.
  EbmlNode* chapters = TopLevel(title, id::kChapters, false);
  for (const auto& [edition_index, chapter_index] : tag.chapter_targets) {
    // The sign test comes before the cast, since a negative index would become a huge size_t.
    EbmlNode* edition =
        chapters != nullptr && edition_index >= 0 ? chapters->Find(id::kEditionEntry, size_t(edition_index)) : nullptr;
    EbmlNode* atom =
        edition != nullptr && chapter_index >= 0 ? edition->Find(id::kChapterAtom, size_t(chapter_index)) : nullptr;
    EbmlNode* uid = atom != nullptr ? atom->Find(id::kChapterUid) : nullptr;
    if (uid == nullptr || AddUint(targets, id::kTagChapterUid, uid->uint_value()) != status::kOk) {
      return status::kFailure;
    }
  }
  for (int32_t edition_index : tag.edition_targets) {
    EbmlNode* edition =
        chapters != nullptr && edition_index >= 0 ? chapters->Find(id::kEditionEntry, size_t(edition_index)) : nullptr;
    EbmlNode* uid = edition != nullptr ? edition->Find(id::kEditionUid) : nullptr;
    if (uid == nullptr || AddUint(targets, id::kTagEditionUid, uid->uint_value()) != status::kOk) {
      return status::kFailure;
    }
  }
  for (uint64_t number : tag.track_targets) {
    // Matches on TrackNumber, not on position in the vector.
    const auto track = std::find_if(title.tracks.begin(), title.tracks.end(),
                                    [&](const TrackRef& each) { return each.number == number; });
    EbmlNode* uid = track != title.tracks.end() ? track->entry->Find(id::kTrackUid) : nullptr;
    if (uid == nullptr || AddUint(targets, id::kTagTrackUid, uid->uint_value()) != status::kOk) {
      return status::kFailure;
    }
  }
  // Looked up without creating, so a tag with no attachment targets does not leave an empty
  // Attachments element behind.
  EbmlNode* attachments = TopLevel(title, id::kAttachments, false);
  for (uint32_t index : tag.attachment_targets) {
    EbmlNode* file = attachments != nullptr ? attachments->Find(id::kAttachedFile, index) : nullptr;
    EbmlNode* uid = file != nullptr ? file->Find(id::kFileUid) : nullptr;
    if (uid == nullptr || AddUint(targets, id::kTagAttachmentUid, uid->uint_value()) != status::kOk) {
      return status::kFailure;
    }
  }
  return status::kOk;
}

// Builds the node with its whole subtree first and attaches it to the parent last, so a failure at
// any depth leaves the parent unchanged. Children recurse with this node as their parent, which
// reproduces the nesting made by AddSimpleTag.
int32_t MkvWriter::EmitSimpleTag(EbmlNode& parent, const MkvSimpleTag& simple) {
  std::unique_ptr<EbmlNode> node = EbmlNode::Create(*dictionary_, id::kSimpleTag);
  if (node == nullptr) return status::kFailure;
  if ((simple.name && AddText(*node, id::kTagName, std::u16string_view(*simple.name)) != status::kOk) ||
      (simple.text && AddText(*node, id::kTagString, std::u16string_view(*simple.text)) != status::kOk) ||
      (simple.language && AddText(*node, id::kTagLanguage, std::u16string_view(*simple.language)) != status::kOk) ||
      (!simple.binary.empty() && AddBinary(*node, simple.binary_id, simple.binary) != status::kOk)) {
    return status::kFailure;
  }
  for (const auto& child : simple.children) {
    if (EmitSimpleTag(*node, *child) != status::kOk) return status::kFailure;
  }
  return parent.Add(std::move(node)) == status::kOk ? status::kOk : status::kFailure;
}

// The finished Tag joins `tags` only at the end, so a failed one leaves no partial element in the
// tree.
int32_t MkvWriter::EmitTag(Title& title, EbmlNode& tags, const MkvTag& tag) {
  std::unique_ptr<EbmlNode> node = EbmlNode::Create(*dictionary_, id::kTag);
  std::unique_ptr<EbmlNode> targets = EbmlNode::Create(*dictionary_, id::kTargets);
  if (node == nullptr || targets == nullptr) return status::kFailure;
  // BuildTargets has to run before the move, which hands the Targets node over to the Tag. Targets
  // thereby comes ahead of the simple tags.
  if (BuildTargets(title, *targets, tag) != status::kOk || node->Add(std::move(targets)) != status::kOk) {
    return status::kFailure;
  }
  for (const auto& simple : tag.simple_tags) {
    if (EmitSimpleTag(*node, *simple) != status::kOk) return status::kFailure;
  }
  return tags.Add(std::move(node)) == status::kOk ? status::kOk : status::kFailure;
}

// Tags go to the title that is current at this call, not the one current when the list was
// created. The list is not emptied, so emitting it twice adds its tags twice.
int32_t MkvWriter::EmitTags(MkvTagList& list) {
  Title* title = CurrentTitle();
  if (title == nullptr || title->finished) return status::kFailure;
  EbmlNode* tags = TopLevel(*title, id::kTags, true);
  if (tags == nullptr) return status::kFailure;
  int32_t result = status::kOk;
  // A failing tag does not stop the loop: the others are still added, and the result reports the
  // failure.
  for (const auto& tag : list.tags) {
    if (EmitTag(*title, *tags, *tag) != status::kOk) result = status::kFailure;
  }
  return result;
}

}  // namespace qva::mkv

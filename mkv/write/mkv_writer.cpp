/*
 * Builds each title as a tree of EBML elements, writes it front to back through output_ and goes
 * back to patch the values known only later. AddTitle loads the schema once and builds the
 * Segment's start; WriteHead puts out the EBML header and the head; FinishTitle adds the last
 * Cluster, Cues, index and Tags. The writer passes itself to EbmlWriteNode as observer, and its
 * callbacks record where patchable values land and fill the index while the Cues go out. Those
 * recorded positions belong to the title, so the order of writes matters.
 */
#include "mkv/write/mkv_writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "container/query_ids.h"
#include "mkv/ebml/ebml_coding.h"
#include "mkv/ebml/schema_parser.h"
#include "mkv/ebml/schema_text.h"
#include "mkv/write/tag_builder.h"
#include "util/status.h"
#include "util/uuid.h"

namespace qva::mkv {
namespace {

// All ones needs eight bytes as an unsigned integer, so the placeholder leaves room for whatever
// 64-bit position PatchSeekPosition stores over it.
constexpr uint64_t kUnsetPosition = ~uint64_t{0};
constexpr int kVersion[4] = {4, 0, 0, 578};

// "<name> 4.0.0.0578".
std::string VersionText(std::string_view name) {
  char text[1024];
  // The precision argument bounds the read, since a string_view need not end in a null character.
  std::snprintf(text, sizeof text, "%.*s %d.%d.%d.%04d", static_cast<int>(name.size()), name.data(), kVersion[0],
                kVersion[1], kVersion[2], kVersion[3]);
  return text;
}
constexpr std::string_view kMuxingAppFormat = "libQuvoVideoArchive";
constexpr std::string_view kWritingAppFormat = "QuvoMKVMux";

// The ID as it stands in the file, in four bytes or three: 0x1549A966 gives 15 49 A9 66, and
// 0x2AD7B1 gives 2A D7 B1. DropSeekEntry compares against the same encoding that AddSeekEntry
// stored.
Bytes SeekIdBytes(uint64_t target) {
  Bytes bytes;
  if (target >= 0x1000000)
    AppendBe<uint32_t>(bytes, static_cast<uint32_t>(target));
  else
    AppendBe<uint32_t, 3>(bytes, static_cast<uint32_t>(target));
  return bytes;
}

// A Void element of exactly `length` bytes (2 or more), which readers skip.
Bytes VoidBytes(uint64_t length) {
  Bytes bytes;
  EbmlWriter_WriteId(bytes, id::kVoid);
  // Takes the shortest size field whose range holds what is left. For length 21, one ID byte and
  // one size byte leave 19. For length 200, 198 is too much for one size byte, so two are used and
  // 197 remain.
  for (uint32_t n = 1; n <= 8; ++n) {
    if (length >= bytes.size() + n && length - bytes.size() - n <= EbmlVintMax(n)) {
      (void)EbmlWriter_WriteSizeFixed(bytes, length - bytes.size() - n, n);
      break;
    }
  }
  // Fills the payload with zeros up to the requested length.
  bytes.resize(length);
  return bytes;
}

// The width is fixed at eight bytes, the same as WriteHead reserves, so a growing size can be
// patched without moving the data behind it.
Bytes SegmentSizeBytes(uint64_t size) {
  Bytes bytes;
  (void)EbmlWriter_WriteSizeFixed(bytes, size, 8);
  return bytes;
}

}  // namespace

// Seeds the fallback generator with two 32-bit draws, one for each half. NewUid turns to it only
// when utilUuidCreate fails.
MkvWriter::MkvWriter() : uids_(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32)) {
  for (int set = 0; set < 2; ++set) {
    for (int record = 0; record < 7; ++record) {
      interleave_[set][record] = set == 0 ? InterleaveInfo{0, 1, 5} : InterleaveInfo{2'500'000, 1, 5};
    }
  }
  // Record 2 has its own values in both sets, so these lines must come after the loop that fills
  // all seven records.
  interleave_[0][2] = {1'000'000, 1, 0};
  interleave_[1][2] = {1'000'000, 1, 5};
}

MkvWriter::~MkvWriter() = default;

// Frees the titles and tag lists even when closing the output fails, and does not finish an open
// title. The dictionary and the EBML header stay, so a later AddTitle need not load the schema
// again.
int32_t MkvWriter::Close() {
  const int32_t result = output_.Close();
  titles_.clear();
  tag_lists_.clear();
  return result;
}

uint64_t MkvWriter::NewUid() {
  // The upper half of a fresh identifier. Its top byte is never zero, so every UID takes its full eight bytes and
  // the file's layout does not depend on the values drawn (a zero UID would also mean "none" to readers).
  for (;;) {
    uint32_t words[4];
    const uint64_t uid = utilUuidCreate(words) == status::kOk ? uint64_t{words[1]} << 32 | words[0] : uids_();
    if (uid >> 56 != 0) return uid;
  }
}

MkvWriter::Title* MkvWriter::CurrentTitle() {
  return current_title_ < titles_.size() ? titles_[current_title_].get() : nullptr;
}

// The index counts tracks of one kind, not positions in the list. With video, audio, audio, asking
// for audio 1 gives the third entry; the && keeps the video track from using up a count.
MkvWriter::TrackRef* MkvWriter::FindTrack(Title& title, BlockType kind, int32_t index) {
  if (index < 0) return nullptr;
  for (TrackRef& track : title.tracks) {
    if (track.kind == kind && index-- == 0) return &track;
  }
  return nullptr;
}

EbmlNode* MkvWriter::New(EbmlNode& parent, uint64_t element_id) { return parent.AddNew(*dictionary_, element_id); }

int32_t MkvWriter::AddUint(EbmlNode& parent, uint64_t element_id, uint64_t value) {
  EbmlNode* node = New(parent, element_id);
  return node == nullptr ? status::kFailure : node->SetUint(value);
}

int32_t MkvWriter::AddFloat(EbmlNode& parent, uint64_t element_id, float value) {
  EbmlNode* node = New(parent, element_id);
  return node == nullptr ? status::kFailure : node->SetFloat(value);
}

int32_t MkvWriter::AddText(EbmlNode& parent, uint64_t element_id, std::string_view text) {
  EbmlNode* node = New(parent, element_id);
  return node == nullptr ? status::kFailure : node->SetText(text);
}

int32_t MkvWriter::AddText(EbmlNode& parent, uint64_t element_id, std::u16string_view text) {
  EbmlNode* node = New(parent, element_id);
  return node == nullptr ? status::kFailure : node->SetText(text);
}

int32_t MkvWriter::AddBinary(EbmlNode& parent, uint64_t element_id, ByteView data) {
  EbmlNode* node = New(parent, element_id);
  return node == nullptr ? status::kFailure : node->SetBinary(data);
}

// ---- Schema, header and Segment head ----

int32_t MkvWriter::LoadSchema() {
  EbmlSchemaParser parser;
  if (schema_path_.empty()) {
    parser.AddText(MkvSchemaText());
  } else if (parser.AddFile(schema_path_.c_str()) != status::kOk) {
    return status::kFailure;
  }
  // Parsed into a local and stored only on success, because AddTitle takes a non-null dictionary_
  // to mean that the schema is loaded.
  auto dictionary = std::make_unique<EbmlDictionary>();
  if (parser.Parse(*dictionary) != status::kOk) return status::kFailure;
  cluster_layout_ = ClusterLayout_From(*dictionary);
  dictionary_ = std::move(dictionary);
  return status::kOk;
}

int32_t MkvWriter::BuildEbmlHeader() {
  ebml_header_ = EbmlNode::Create(*dictionary_, id::kEbml);
  // A schema read from schema_path_ may not declare this element, or not as a master that can hold
  // children.
  if (ebml_header_ == nullptr || ebml_header_->kind() != EbmlNodeKind::kMaster) return status::kFailure;
  if (AddUint(*ebml_header_, id::kEbmlVersion, 1) != status::kOk ||
      AddUint(*ebml_header_, id::kEbmlReadVersion, 1) != status::kOk ||
      AddText(*ebml_header_, id::kDocType, std::string_view("matroska")) != status::kOk) {
    return status::kFailure;
  }
  uint64_t total = 0;
  return ebml_header_->ComputeTreeSize(*dictionary_, &total) == status::kOk ? status::kOk : status::kFailure;
}

int32_t MkvWriter::AddSeekEntry(Title& title, uint64_t target) {
  EbmlNode* seek_head = title.segment->Find(id::kSeekHead);
  if (seek_head == nullptr) return status::kFailure;
  EbmlNode* seek = New(*seek_head, id::kSeek);
  if (seek == nullptr || AddBinary(*seek, id::kSeekId, SeekIdBytes(target)) != status::kOk) return status::kFailure;
  // The mark is how AfterMaster recognises this node when it is written; the slot holds the
  // target's ID, which becomes the key in seek_entries.
  seek->mark = kMarkSeekEntry;
  seek->slot = static_cast<uint32_t>(target);
  EbmlNode* position = New(*seek, id::kSeekPosition);
  if (position == nullptr || position->SetUint(kUnsetPosition) != status::kOk) return status::kFailure;
  // Lets OnValueData store the place of this value in seek_positions under the target's ID, where
  // PatchSeekPosition looks it up.
  position->mark = kMarkSeekPosition;
  position->slot = static_cast<uint32_t>(target);
  position->wants_data_position = true;
  return status::kOk;
}

EbmlNode* MkvWriter::TopLevel(Title& title, uint64_t element_id, bool create) {
  if (EbmlNode* found = title.segment->Find(element_id)) return found;
  if (!create) return nullptr;
  std::unique_ptr<EbmlNode> node = EbmlNode::Create(*dictionary_, element_id);
  if (node == nullptr) return nullptr;
  // With this mark BeforeMaster patches the element's Seek entry when the element is written.
  node->mark = kMarkSeekTarget;
  // Kept before the move below, which leaves `node` empty.
  EbmlNode* added = node.get();
  if (title.segment->Add(std::move(node)) != status::kOk) return nullptr;
  // Info, Tracks, Cues and the hierarchical index have their Seek entries from the start.
  const bool late_entry = element_id == id::kAttachments || element_id == id::kChapters || element_id == id::kTags;
  // Reached only when the element is first created, so asking for it again adds no second entry.
  if (late_entry && AddSeekEntry(title, element_id) != status::kOk) return nullptr;
  return added;
}

int32_t MkvWriter::BuildSegmentHead(Title& title) {
  title.segment = EbmlNode::Create(*dictionary_, id::kSegment);
  if (title.segment == nullptr || New(*title.segment, id::kSeekHead) == nullptr) return status::kFailure;
  EbmlNode* info = New(*title.segment, id::kInfo);
  if (info == nullptr) return status::kFailure;
  // Info is made with New and not TopLevel, so it needs its mark set here; otherwise its Seek
  // entry would keep the placeholder.
  info->mark = kMarkSeekTarget;
  title.info = info;
  Bytes uid(16);
  // Two UIDs side by side fill the 16 bytes.
  for (size_t i = 0; i < uid.size(); i += 8) StoreBe<uint64_t>(uid.data() + i, NewUid());
  if (AddBinary(*info, id::kSegmentUid, uid) != status::kOk ||
      AddUint(*info, id::kTimecodeScale, kTimecodeScale) != status::kOk) {
    return status::kFailure;
  }
  EbmlNode* duration = New(*info, id::kDuration);
  // Zero stands in until FinishTitle knows the length and overwrites four bytes at the recorded
  // position.
  if (duration == nullptr || duration->SetFloat(0) != status::kOk) return status::kFailure;
  duration->mark = kMarkDuration;
  duration->wants_data_position = true;
  if (AddText(*info, id::kMuxingApp, VersionText(kMuxingAppFormat)) != status::kOk) return status::kFailure;
  const int32_t app = tool_version_.empty() ? AddText(*info, id::kWritingApp, VersionText(kWritingAppFormat))
                                            : AddText(*info, id::kWritingApp, std::u16string_view(tool_version_));
  if (app != status::kOk) return status::kFailure;
  for (uint64_t target : {id::kInfo, id::kTracks, id::kCues, id::kHierarchicalIndex}) {
    if (target == id::kHierarchicalIndex && title.no_index) continue;
    if (AddSeekEntry(title, target) != status::kOk) return status::kFailure;
  }
  return status::kOk;
}

// Adds a title without selecting it: current_title_ does not change, so a second title receives
// nothing until SetTitle(1) is called.
int32_t MkvWriter::AddTitle(int32_t* title_count) {
  if (titles_.size() >= kMaxTitles) return status::kFailure;
  if (dictionary_ == nullptr) {
    if (LoadSchema() != status::kOk || BuildEbmlHeader() != status::kOk) {
      // Both go, even if only the header failed. Were the dictionary kept, the next call would
      // skip this block and go on without a usable header.
      dictionary_.reset();
      ebml_header_.reset();
      return status::kFailure;
    }
  }
  auto title = std::make_unique<Title>();
  title->no_index = no_index_;  // turned off later, it is off for this title too
  if (BuildSegmentHead(*title) != status::kOk) return status::kFailure;
  titles_.push_back(std::move(title));
  if (title_count != nullptr) *title_count = static_cast<int32_t>(titles_.size());
  return status::kOk;
}

int32_t MkvWriter::SetTitle(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= titles_.size()) return status::kFailure;
  current_title_ = static_cast<size_t>(index);
  return status::kOk;
}

// Patches bytes wherever they are now. While an element is being built its bytes are in pending_,
// which will start at pending_base_ in the output; earlier positions are already written. With a
// base of 1000 and 300 bytes buffered, 8 bytes at 1040 go to buffer offset 40, and 8 bytes at 200
// go to output_.
int32_t MkvWriter::Patch(uint64_t position, ByteView bytes) {
  if (pending_ != nullptr && position >= pending_base_) {
    // Only bytes already in the buffer can be replaced: in the same example 8 bytes at 1296 would
    // end at 1304, past 1300, and fail.
    if (position + bytes.size() > pending_base_ + pending_->size()) return status::kFailure;
    std::copy(bytes.begin(), bytes.end(), pending_->begin() + static_cast<std::ptrdiff_t>(position - pending_base_));
    return status::kOk;
  }
  return output_.Patch(position, bytes);
}

int32_t MkvWriter::PatchSeekPosition(Title& title, uint64_t target, uint64_t position) {
  // A Seek entry added after the head was written never reached the file: nothing to patch.
  const auto found = title.seek_positions.find(target);
  if (found == title.seek_positions.end()) return status::kOk;
  uint8_t bytes[8];
  // Seek positions count from the first byte after the Segment's size field: with data_start at
  // 52, an element at 5052 is stored as 5000.
  StoreBe<uint64_t>(bytes, position - title.data_start);
  return Patch(found->second, bytes);
}

void MkvWriter::DropSeekEntry(Title& title, uint64_t target) {
  EbmlNode* seek_head = title.segment->Find(id::kSeekHead);
  if (seek_head == nullptr) return;
  const Bytes wanted = SeekIdBytes(target);
  // Returns at the first match, since Take shifts the entries that follow and would upset the
  // count.
  for (size_t i = 0; i < seek_head->Count(id::kSeek); ++i) {
    const EbmlNode* seek_id = seek_head->Find(id::kSeek, i)->Find(id::kSeekId);
    if (seek_id != nullptr && seek_id->bytes() == wanted) {
      (void)seek_head->Take(id::kSeek, i);
      return;
    }
  }
}

int32_t MkvWriter::WriteHead(Title& title) {
  // An index turned off after the title was added is not written: no Seek entry may name it.
  if (title.no_index) DropSeekEntry(title, id::kHierarchicalIndex);
  Bytes head;
  pending_ = &head;
  // The output's current end. For a later title this lies behind the earlier ones, and the EBML
  // header is written again there.
  pending_base_ = output_.position();
  int32_t result = EbmlWriteNode(*dictionary_, *ebml_header_, head, pending_base_, this);
  if (result == status::kOk) {
    EbmlWriter_WriteId(head, id::kSegment);
    title.segment_size_position = pending_base_ + head.size();
    (void)EbmlWriter_WriteSizeFixed(head, 0, 8);
    // Must be set before the children are written: BeforeMaster patches Seek positions during
    // those calls, and they are relative to this value.
    title.data_start = pending_base_ + head.size();
    // The head holds what exists by the first block; Tags are written at finish only.
    for (const EbmlElementDef* child : title.segment->definition().children) {
      if (child->id == id::kTags) continue;
      // Children go out in the schema's order, not the order they were added in. For each ID the
      // first entry with content is written and the rest are passed over.
      for (const auto& entry : title.segment->entries()) {
        if (entry->id() != child->id || !entry->has_content()) continue;
        result = EbmlWriteNode(*dictionary_, *entry, head, pending_base_, this);
        break;
      }
      if (result != status::kOk) break;
    }
  }
  // Cleared on failure too: `head` is a local, and a later Patch must not reach for it.
  pending_ = nullptr;
  if (result != status::kOk) return status::kFailure;
  // Counts from data_start, so the EBML header and the Segment's own ID and size field are left
  // out.
  title.segment_size = pending_base_ + head.size() - title.data_start;
  // The Segment's size is patched in after each top-level element that follows; until then it is unknown, which
  // keeps what follows inside the Segment for a reader of an output that refused those seeks.
  std::copy(std::begin(kEbmlUnknownSize), std::end(kEbmlUnknownSize),
            head.begin() + static_cast<std::ptrdiff_t>(title.segment_size_position - pending_base_));
  if (output_.Write(head) != status::kOk) return status::kFailure;
  title.head_written = true;
  return status::kOk;
}

// Serialises into memory first. The callbacks see final positions although nothing is written yet,
// because the buffer is the very next thing appended at pending_base_. If serialising fails, the
// element itself does not reach the output.
int32_t MkvWriter::WriteTopLevel(Title& title, EbmlNode& node) {
  Bytes bytes;
  pending_ = &bytes;
  pending_base_ = output_.position();
  const int32_t result = EbmlWriteNode(*dictionary_, node, bytes, pending_base_, this);
  pending_ = nullptr;
  return result == status::kOk ? WriteTopLevelBytes(title, bytes) : status::kFailure;
}

// Appends first and enlarges the Segment's size afterwards, so the size does not cover bytes that
// failed to be written. With a size of 5000, a 300-byte element makes it 5300.
int32_t MkvWriter::WriteTopLevelBytes(Title& title, ByteView bytes) {
  if (output_.Write(bytes) != status::kOk) return status::kFailure;
  title.segment_size += bytes.size();
  return output_.Patch(title.segment_size_position, SegmentSizeBytes(title.segment_size));
}

// ---- Write observer ----

int32_t MkvWriter::BeforeMaster(EbmlNode& node, uint64_t position) {
  Title* title = CurrentTitle();
  if (title == nullptr) return status::kOk;  // the EBML header
  if (node.mark == kMarkSeekTarget) {
    // Kept as the origin for the offsets that the CuePoint case below stores in the index.
    if (node.id() == id::kCues) title->cues_start = position;
    if (PatchSeekPosition(*title, node.id(), position) != status::kOk) return status::kFailure;
  }
  switch (node.id()) {
    case id::kCuePoint: {
      if (title->no_index) return status::kOk;
      if (title->next_index_point >= title->index_points.size()) return status::kFailure;
      // Pairs by order: the nth CuePoint written fills the nth entry of index_points, so both
      // lists must be built in the same sequence.
      EbmlNode* point = title->index_points[title->next_index_point++];
      EbmlNode* positions = point->Find(id::kHierIndexPositions);
      EbmlNode* cue_time = node.Find(id::kCueTime);
      EbmlNode* cue_positions = node.Find(id::kCueTrackPositions);
      EbmlNode* cue_track = cue_positions != nullptr ? cue_positions->Find(id::kCueTrack) : nullptr;
      EbmlNode* time = point->Find(id::kHierIndexTime);
      EbmlNode* track = positions != nullptr ? positions->Find(id::kHierIndexTrack) : nullptr;
      EbmlNode* cue_offset = positions != nullptr ? positions->Find(id::kHierIndexCuePos) : nullptr;
      // Checked together before anything is set, so an incomplete pair changes no value in the
      // index.
      if (!cue_time || !cue_track || !time || !track || !cue_offset) return status::kFailure;
      if (time->SetUint(cue_time->uint_value()) != status::kOk ||
          track->SetUint(cue_track->uint_value()) != status::kOk ||
          cue_offset->SetUint(position - title->cues_start) != status::kOk) {
        return status::kFailure;
      }
      return status::kOk;
    }
    default: return status::kOk;
  }
}

void MkvWriter::OnValueData(EbmlNode& node, uint64_t position) {
  Title* title = CurrentTitle();
  if (title == nullptr) return;
  switch (node.mark) {
    case kMarkSeekPosition: title->seek_positions[node.slot] = position; break;
    case kMarkDuration: title->duration_position = position; break;
    // The title's end is not known yet, so the value is kept with its place and width for
    // FinishTitle to compare.
    case kMarkAttachmentEnd:
      title->end_time_fixups.push_back({position, Ebml_UintLength(node.uint_value()), node.uint_value()});
      break;
    default: break;
  }
}

void MkvWriter::AfterMaster(EbmlNode& node, uint64_t position, uint64_t length) {
  Title* title = CurrentTitle();
  // Position and length of the Seek element, which FinishTitle needs to cover it with a Void of
  // equal size.
  if (title != nullptr && node.mark == kMarkSeekEntry) title->seek_entries[node.slot] = {position, length};
}

// ---- Finish ----

int64_t MkvWriter::TitleEndNs(const Title& title) const {
  // The longest audio or video track; subtitles count only when nothing else is there.
  int64_t end = 0;
  for (const TrackRef& track : title.tracks) {
    const TrackState& slot = title.slots[track.number];
    // Audio ending at 60 s with subtitles ending at 65 s gives 60 s; subtitles alone give 65 s.
    // Tracks without an end are skipped, and if none has one the result is 0.
    if (!slot.has_end || (track.kind == BlockType::kSubtitle && !title.SubtitleOnly())) continue;
    end = std::max(end, slot.end_ns);
  }
  return end;
}

int32_t MkvWriter::FinishTitle() {
  Title* title = CurrentTitle();
  if (title == nullptr || title->finished) return status::kFailure;
  // Laces still queued. A lace that cannot be written is reported, after the rest of the title is finished.
  int32_t lace_result = status::kOk;
  for (const TrackRef& track : title->tracks) {
    // Laces go into the open Cluster, so this loop has to run before FlushCluster below.
    if (track.kind != BlockType::kAudio || !title->slots[track.number].lace || !title->cluster_open) continue;
    if (AddLacedBlocks(*title, track, true) != status::kOk) lace_result = status::kFailure;
  }
  if (!title->head_written) return status::kFailure;  // no block: no Cues
  if (title->cluster_open && FlushCluster(*title) != status::kOk) return status::kFailure;
  title->cluster_bytes = Bytes();  // the title's last Cluster is out: its buffer goes before the next title's
  title->cue_point = nullptr;

  const int64_t end_ns = TitleEndNs(*title);
  if (title->duration_position) {
    uint8_t bytes[4];
    // Duration is a big-endian float in units of kTimecodeScale. If the scale is 1,000,000 ns, 90
    // s becomes 90000.0, stored as 47 AF C8 00.
    StoreBe<uint32_t>(bytes, std::bit_cast<uint32_t>(static_cast<float>(double(end_ns) / double(kTimecodeScale))));
    if (Patch(*title->duration_position, bytes) != status::kOk) return status::kFailure;
  }
  const uint64_t end_tc = static_cast<uint64_t>(end_ns) / kTimecodeScale;
  for (const EndTimeFixup& fixup : title->end_time_fixups) {
    // Only an end time beyond the title's end is lowered. The new value is smaller than the old
    // one, so it fits the width already in the file: 300 in two bytes, cut to 200, becomes 00 C8.
    if (fixup.value <= end_tc) continue;
    uint8_t bytes[8];
    Ebml_StoreUint(bytes, end_tc, fixup.width);
    if (Patch(fixup.position, ByteView(bytes, fixup.width)) != status::kOk) return status::kFailure;
  }

  // An index turned off after the head was written: its Seek entry, which would point nowhere, becomes Void.
  if (const auto entry = title->seek_entries.find(id::kHierarchicalIndex);
      title->no_index && entry != title->seek_entries.end() && entry->second.length != 0) {
    // The Void has the length of the entry it replaces, so the elements behind it stay where they
    // are.
    if (Patch(entry->second.position, VoidBytes(entry->second.length)) != status::kOk) return status::kFailure;
  }
  // Take hands the tree over, and it is freed when this function returns. A title without Cues
  // fails here.
  std::unique_ptr<EbmlNode> cues = title->segment->Take(id::kCues);
  uint64_t total = 0;
  if (cues == nullptr || cues->ComputeTreeSize(*dictionary_, &total) != status::kOk ||
      WriteTopLevel(*title, *cues) != status::kOk) {
    return status::kFailure;
  }
  if (!title->no_index) {
    // Must follow the Cues: writing them made BeforeMaster set the times, tracks and offsets in
    // this tree. Its size is computed only now because those values can change how many bytes the
    // entries need.
    std::unique_ptr<EbmlNode> index = title->segment->Take(id::kHierarchicalIndex);
    if (index == nullptr || index->ComputeTreeSize(*dictionary_, &total) != status::kOk ||
        WriteTopLevel(*title, *index) != status::kOk) {
      return status::kFailure;
    }
  }
  // Tags are optional, and WriteHead skipped them, so this is the one place where they are
  // written.
  if (std::unique_ptr<EbmlNode> tags = title->segment->Take(id::kTags)) {
    if (WriteTopLevel(*title, *tags) != status::kOk) return status::kFailure;
  }
  title->finished = true;
  title->index_points.clear();  // they were freed with the index
  return lace_result;
}

}  // namespace qva::mkv

// Blocks into BlockGroups of the current Cluster: when a Cluster ends, what its Timecode is, the cue points of
// seekable blocks with their hierarchical index points, and laced audio. Each block is serialised once, straight
// into the Cluster's reused buffer, which goes out in pieces as it fills; the Cluster's size is patched in when it
// ends, so memory stays bounded by one piece and one block whatever the bit rate and the Cluster's span.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "container/result_codes.h"
#include "mkv/ebml/ebml_coding.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr uint64_t kUnsetPosition = ~uint64_t{0};
constexpr int64_t kHundredNsPerMs = 10'000;
constexpr int64_t kNsPer100Ns = 100;
constexpr int64_t kTimecodeNs = static_cast<int64_t>(kTimecodeScale);
// A block's timecode is 16 bits relative to its Cluster.
constexpr int64_t kMinRelative = -32768;
constexpr int64_t kMaxRelative = 32767;
// With video, a Cluster that has grown this long (ms) ends even without a key frame; a track whose latest block
// lies this far behind no longer holds the next Cluster's Timecode back.
constexpr int64_t kVideoClusterSpanMs = 5000;
constexpr int64_t kStaleTrack100Ns = 5000 * kHundredNsPerMs;
constexpr int64_t kAudioClusterPeriodMs = 2000;
constexpr int64_t kSubtitleClusterSpanMs = 10000;
// The size field of a master whose size was never estimated, as the Cluster's and most BlockGroups'.
constexpr uint32_t kUnsizedLength = 8;
// A Cluster's bytes are written out once this many have gathered: large enough that writes stay few.
constexpr size_t kClusterPieceBytes = size_t{1} << 20;

// To whole milliseconds, halves away from zero on the positive side (floor of t + 0.5 ms).
int64_t RoundToMs(int64_t time) {
  const int64_t shifted = time + kHundredNsPerMs / 2;
  int64_t ms = shifted / kHundredNsPerMs;
  if (shifted % kHundredNsPerMs < 0) --ms;
  return ms * kHundredNsPerMs;
}

int64_t ToTimecode(int64_t time) { return time * kNsPer100Ns / kTimecodeNs; }

// A Block's track number (one byte: numbers stay below 127), timecode relative to its Cluster, and flags.
void StoreBlockHeader(uint8_t* out, uint32_t track_number, int64_t relative, uint8_t flags) {
  out[0] = static_cast<uint8_t>(0x80 | track_number);
  StoreBe<uint16_t>(out + 1, static_cast<uint16_t>(static_cast<int16_t>(relative)));
  out[3] = flags;
}

// What one BlockGroup holds.
struct GroupContent {
  ByteView header;  // the Block's header, then any lace sizes
  ByteView data;
  std::optional<uint64_t> duration;
  std::optional<int64_t> reference;
  EbmlNode* reference_frame = nullptr;  // sized by ComputeTreeSize
  uint64_t reference_frame_total = 0;
  // Video key-frame groups get a size field as long as their size estimate needs; every other group keeps the
  // eight bytes of a master that was never sized.
  bool sized = false;
};

// The element estimates of the size pass (EbmlNode::ComputeTreeSize), which the length of a sized group's size
// field follows: a binary value is over-estimated by its length's own byte count.
uint64_t PlaceEstimate(const ClusterPlace& place, const GroupContent& group) {
  switch (place.part) {
    case ClusterPart::kBlock: {
      const uint64_t size = group.header.size() + group.data.size();
      const uint64_t estimate = Ebml_UintLength(size) + size;
      return Ebml_IdLength(id::kBlock) + estimate + Ebml_VintLength(estimate);
    }
    case ClusterPart::kBlockDuration:
      if (group.duration) return Ebml_IdLength(id::kBlockDuration) + Ebml_UintLength(*group.duration) + 1;
      break;
    case ClusterPart::kReferenceBlock:
      if (group.reference) {
        const uint64_t estimate = Ebml_SintLength(*group.reference);
        return Ebml_IdLength(id::kReferenceBlock) + estimate + Ebml_VintLength(estimate);
      }
      break;
    case ClusterPart::kReferenceFrame:
      if (group.reference_frame != nullptr) return group.reference_frame_total;
      break;
    default: break;
  }
  return place.absent_estimate;
}

// A BlockGroup's small parts gathered on the stack and handed to the Cluster's bytes in one piece, before anything
// larger (the payload, a stand-in, a ReferenceFrame) is appended, so that a small block costs a few appends.
class GroupBytes {
 public:
  explicit GroupBytes(Bytes& out) : out_(out) {}
  GroupBytes(const GroupBytes&) = delete;
  GroupBytes& operator=(const GroupBytes&) = delete;

  // A cursor with room for one part.
  EbmlCursor& Part() {
    if (Room() < kMaxEbmlPartBytes) Flush();
    return cursor_;
  }
  void Append(ByteView bytes) {
    if (bytes.size() <= Room()) {
      cursor_.Copy(bytes);
    } else {
      qva::Append(Flushed(), bytes);
    }
  }
  // The Cluster's bytes with every gathered part in them.
  Bytes& Flushed() {
    out_.insert(out_.end(), buffer_.data(), cursor_.at());
    cursor_ = EbmlCursor(buffer_.data());
    return out_;
  }
  void Flush() { (void)Flushed(); }

 private:
  size_t Room() const { return buffer_.size() - static_cast<size_t>(cursor_.at() - buffer_.data()); }

  Bytes& out_;
  std::array<uint8_t, 64> buffer_;
  EbmlCursor cursor_{buffer_.data()};
};

// Appends the place's element: what the group supplies there, else the stand-in. -1 for an absent mandatory child.
int32_t AppendPlace(const EbmlDictionary& dictionary, const ClusterPlace& place, const GroupContent& group,
                    uint64_t base, GroupBytes& out) {
  switch (place.part) {
    case ClusterPart::kBlock:
      out.Part().Id(id::kBlock);
      out.Part().Size(group.header.size() + group.data.size());
      out.Append(group.header);
      out.Append(group.data);
      return status::kOk;
    case ClusterPart::kBlockDuration:
      if (!group.duration) break;
      out.Part().Id(id::kBlockDuration);
      out.Part().Uint(*group.duration);
      return status::kOk;
    case ClusterPart::kReferenceBlock:
      if (!group.reference) break;
      out.Part().Id(id::kReferenceBlock);
      out.Part().Sint(*group.reference);
      return status::kOk;
    case ClusterPart::kReferenceFrame: {
      if (group.reference_frame == nullptr) break;
      Bytes& bytes = out.Flushed();
      return EbmlWriteNode(dictionary, *group.reference_frame, bytes, base + bytes.size(), nullptr);
    }
    default: break;
  }
  if (place.absent_fails) return status::kFailure;
  out.Append(place.absent);
  return status::kOk;
}

// Appends a whole BlockGroup to the Cluster's bytes, which stand at file position `base`; on failure they are
// left as they were.
int32_t AppendBlockGroup(const EbmlDictionary& dictionary, const ClusterLayout& layout, const GroupContent& group,
                         uint64_t base, Bytes& out) {
  if (!layout.Has(ClusterPart::kBlock) || (group.duration && !layout.Has(ClusterPart::kBlockDuration)) ||
      (group.reference && !layout.Has(ClusterPart::kReferenceBlock)) ||
      (group.reference_frame != nullptr && !layout.Has(ClusterPart::kReferenceFrame))) {
    return status::kFailure;
  }
  uint32_t length = kUnsizedLength;
  if (group.sized) {
    uint64_t estimate = 0;
    for (const ClusterPlace& place : layout.group) estimate += PlaceEstimate(place, group);
    length = Ebml_VintLength(estimate);
  }
  const size_t start = out.size();
  const size_t size_at = start + Ebml_IdLength(id::kBlockGroup);
  GroupBytes bytes(out);
  bytes.Part().Id(id::kBlockGroup);
  bytes.Part().Coded({.value = 0, .length = length});  // the size, stored below
  for (const ClusterPlace& place : layout.group) {
    if (AppendPlace(dictionary, place, group, base, bytes) != status::kOk) {
      out.resize(start);
      return status::kFailure;
    }
  }
  bytes.Flush();
  const uint64_t size = out.size() - size_at - length;
  EbmlCodedValue coded;
  if (size > EbmlVintMax(length) || Ebml_EncodeVint(size, &coded, length) != status::kOk) {
    out.resize(start);
    return status::kFailure;
  }
  Ebml_StoreUint(out.data() + size_at, coded.value, length);
  return status::kOk;
}

}  // namespace

int64_t MkvWriter::RelativeTimecode(const Title& title, int64_t time) const {
  return (time * kNsPer100Ns - title.cluster_timecode * kTimecodeNs) / kTimecodeNs;
}

bool MkvWriter::ClusterEnds(const Title& title, BlockType kind, const ContainerBlock& block) const {
  if (!title.cluster_open) return false;
  const int64_t relative = RelativeTimecode(title, block.time);
  if (relative < kMinRelative || relative > kMaxRelative) return true;
  // Spans are measured from the Cluster's first block: its Timecode may lie earlier, held back by a track that
  // is a few seconds behind.
  const int64_t cluster = title.cluster_blocks == 0 ? title.cluster_timecode : title.cluster_first;
  const int64_t latest = title.cluster_latest;
  if (title.HasVideo()) {
    const bool key = kind == BlockType::kVideo && block.flags == kBlockKeyFrame;
    if (qsas_mode_ != 0 && span_time_ != 0) {
      const int64_t span = span_time_ * kNsPer100Ns / kTimecodeNs;
      const int64_t start = block.time / kHundredNsPerMs - title.cluster_timecode;
      const int64_t end = start + block.duration / kHundredNsPerMs;
      return start < 0 || ((start >= span || end > span) && key);
    }
    // The Blocks in the Cluster's BlockGroups, of every track: a laced Block holds several frames.
    if (qsas_mode_ != 0 && span_blocks_ != 0) return static_cast<int64_t>(title.cluster_groups) >= span_blocks_;
    return key || latest - cluster >= kVideoClusterSpanMs;
  }
  if (title.HasAudio()) return latest / kAudioClusterPeriodMs != cluster / kAudioClusterPeriodMs;
  const int64_t start = block.time / kHundredNsPerMs - title.cluster_timecode;
  return start > kSubtitleClusterSpanMs || start < 0;
}

int32_t MkvWriter::AppendClusterPlaces(Title& title, bool after_groups) {
  bool past_groups = false;
  for (const ClusterPlace& place : cluster_layout_.cluster) {
    if (place.part == ClusterPart::kBlockGroups) {
      past_groups = true;
      continue;
    }
    if (past_groups != after_groups) continue;
    if (place.part == ClusterPart::kTimecode) {
      EbmlWriter_WriteId(title.cluster_bytes, id::kTimecode);
      EbmlWriter_WriteUint(title.cluster_bytes, uint64_t(title.cluster_timecode));
    } else if (place.absent_fails) {
      return status::kFailure;
    } else {
      Append(title.cluster_bytes, place.absent);
    }
  }
  return status::kOk;
}

int32_t MkvWriter::WriteClusterPiece(Title& title) {
  Bytes& bytes = title.cluster_bytes;
  if (bytes.size() < kClusterPieceBytes) return status::kOk;
  // The Cluster was laid out for the position it was begun at.
  if (output_.position() != title.cluster_bytes_position()) return status::kFailure;
  if (output_.Write(bytes) != status::kOk) return status::kFailure;
  title.cluster_written += bytes.size();
  bytes.clear();  // keeps its capacity
  return status::kOk;
}

int32_t MkvWriter::FlushCluster(Title& title) {
  title.cluster_open = false;
  Bytes& bytes = title.cluster_bytes;
  int32_t result = AppendClusterPlaces(title, true);
  if (output_.position() != title.cluster_bytes_position()) result = status::kFailure;
  for (EbmlNode* cue : title.cluster_cues) {
    if (result == status::kOk) result = cue->SetUint(title.cluster_position - title.data_start);
  }
  const size_t size_at = Ebml_IdLength(id::kCluster);
  const uint64_t size = title.cluster_written + bytes.size() - size_at - kUnsizedLength;
  EbmlCodedValue coded;
  if (result == status::kOk && Ebml_EncodeVint(size, &coded, kUnsizedLength) == status::kOk) {
    uint8_t size_field[kUnsizedLength];
    Ebml_StoreUint(size_field, coded.value, kUnsizedLength);
    if (title.cluster_written == 0) {
      std::copy(std::begin(size_field), std::end(size_field), bytes.begin() + static_cast<std::ptrdiff_t>(size_at));
    }
    // The pieces written before count towards the Segment with the rest.
    title.segment_size += title.cluster_written;
    result = WriteTopLevelBytes(title, bytes);
    // A Cluster that went out in pieces has its size put in behind them; an output that refuses the seek says so
    // by its code, and the Cluster keeps its unknown size.
    if (result == status::kOk && title.cluster_written != 0) {
      result = output_.Patch(title.cluster_position + size_at, size_field);
    }
  } else {
    result = status::kFailure;
  }
  bytes.clear();  // keeps its capacity for the next Cluster
  title.cluster_written = 0;
  title.cluster_cues.clear();
  title.cue_point = nullptr;
  title.cluster_blocks = 0;
  title.cluster_groups = 0;
  return result;
}

int32_t MkvWriter::NewCluster(Title& title, const ContainerBlock& block) {
  // The earliest recent block of the tracks still running; a track far behind (ended early, or in a gap) is left
  // out, or its old time would make every relative timecode of the Cluster overflow.
  int64_t earliest = block.time;
  for (const TrackRef& track : title.tracks) {
    const TrackState& slot = title.slots[track.number];
    if (slot.ended || !slot.has_pending || block.time - slot.pending_time >= kStaleTrack100Ns) continue;
    earliest = std::min(earliest, slot.pending_time);
  }
  if (!cluster_layout_.usable || !cluster_layout_.Has(ClusterPart::kTimecode)) return status::kFailure;
  title.cluster_timecode = std::max<int64_t>(0, ToTimecode(earliest));
  title.cluster_latest = title.cluster_timecode;
  title.cluster_position = output_.position();
  Bytes& bytes = title.cluster_bytes;
  bytes.clear();
  // Room for a piece and a block that takes it past its end, so that the buffer is not moved as it fills (pages
  // that are never written cost nothing).
  bytes.reserve(2 * kClusterPieceBytes);
  EbmlWriter_WriteId(bytes, id::kCluster);
  static_assert(sizeof kEbmlUnknownSize == kUnsizedLength);
  Append(bytes, ByteView(kEbmlUnknownSize, kUnsizedLength));  // the size, stored when the Cluster is written
  if (AppendClusterPlaces(title, false) != status::kOk) return status::kFailure;
  title.cluster_open = true;
  title.cluster_made = true;
  return status::kOk;
}

int32_t MkvWriter::AddCuePoint(Title& title, const TrackRef& track, const ContainerBlock& block) {
  EbmlNode* cues = TopLevel(title, id::kCues, true);
  EbmlNode* point = cues != nullptr ? New(*cues, id::kCuePoint) : nullptr;
  if (point == nullptr || AddUint(*point, id::kCueTime, uint64_t(std::max<int64_t>(0, ToTimecode(block.time)))) != 0) {
    return status::kFailure;
  }
  EbmlNode* positions = New(*point, id::kCueTrackPositions);
  if (positions == nullptr || AddUint(*positions, id::kCueTrack, track.number) != status::kOk) return status::kFailure;
  EbmlNode* cluster_position = New(*positions, id::kCueClusterPosition);
  if (cluster_position == nullptr || cluster_position->SetUint(kUnsetPosition) != status::kOk) return status::kFailure;
  title.cluster_cues.push_back(cluster_position);
  title.cue_point = point;
  if (title.no_index) return status::kOk;
  EbmlNode* index = TopLevel(title, id::kHierarchicalIndex, true);
  EbmlNode* index_point = index != nullptr ? New(*index, id::kHierIndexPoint) : nullptr;
  EbmlNode* index_positions = index_point != nullptr ? New(*index_point, id::kHierIndexPositions) : nullptr;
  if (index_positions == nullptr || AddUint(*index_point, id::kHierIndexTime, 0) != status::kOk ||
      AddUint(*index_positions, id::kHierIndexTrack, track.number) != status::kOk ||
      AddUint(*index_positions, id::kHierIndexCuePos, 0) != status::kOk) {
    return status::kFailure;
  }
  title.index_points.push_back(index_point);
  return status::kOk;
}

std::unique_ptr<EbmlNode> MkvWriter::ReferenceFrame(uint64_t offset, uint64_t timecode, uint64_t* total) {
  std::unique_ptr<EbmlNode> frame = EbmlNode::Create(*dictionary_, id::kReferenceFrame);
  if (frame == nullptr || AddUint(*frame, id::kReferenceOffset, offset) != status::kOk ||
      AddUint(*frame, id::kReferenceTimeCode, timecode) != status::kOk ||
      frame->ComputeTreeSize(*dictionary_, total) != status::kOk) {
    return nullptr;
  }
  return frame;
}

int32_t MkvWriter::AddCueGroupPosition(Title& title, uint64_t offset) {
  EbmlNode* positions = title.cue_point->Find(id::kCueTrackPositions);
  EbmlNode* list = positions != nullptr ? positions->Find(id::kCueBlockGroupPositions) : nullptr;
  if (positions != nullptr && list == nullptr) list = New(*positions, id::kCueBlockGroupPositions);
  EbmlNode* entry = list != nullptr ? New(*list, id::kCueBlockGroupPosition) : nullptr;
  return entry != nullptr ? entry->SetUint(offset) : status::kFailure;
}

int32_t MkvWriter::AddBlockGroup(Title& title, const TrackRef& track, const ContainerBlock& block) {
  TrackState& slot = title.slots[track.number];
  const int64_t duration = block.duration * kNsPer100Ns / kTimecodeNs;
  const int64_t default_duration = track.default_duration ? int64_t(*track.default_duration) / kTimecodeNs : 0;
  const int64_t relative = RelativeTimecode(title, block.time);
  if (relative < kMinRelative || relative > kMaxRelative) return status::kFailure;
  if (block.data == nullptr && block.size != 0) return status::kBadArgument;

  GroupContent group;
  if (!(no_equal_durations_ && duration == default_duration)) group.duration = uint64_t(std::max<int64_t>(0, duration));
  const bool video = track.kind == BlockType::kVideo;
  const bool key = (block.flags & kBlockKeyFrame) != 0;
  const int64_t timecode = title.cluster_timecode + relative;
  if (video && !key) group.reference = slot.last_timecode - timecode;
  uint8_t header[4];
  StoreBlockHeader(header, track.number, relative, video && key ? 0x80 : 0);
  group.header = header;
  group.data = ByteView(block.data, block.size);
  Bytes& bytes = title.cluster_bytes;
  // Where the BlockGroup goes in the file, and within its Cluster.
  const uint64_t position = title.cluster_bytes_position() + bytes.size();
  const uint64_t offset = position - title.cluster_position;
  std::unique_ptr<EbmlNode> frame;
  if (video && key) {
    group.sized = true;
    // With a master track, a key frame points back at the previous one (block time 0 starts the chain).
    if (slot.previous_group_position >= 0 && title.master_track && timecode != 0) {
      frame = ReferenceFrame(position - uint64_t(slot.previous_group_position), uint64_t(slot.previous_group_time),
                             &group.reference_frame_total);
      if (frame == nullptr) return status::kFailure;
      group.reference_frame = frame.get();
    }
  }
  if (block_group_positions_ && title.cue_point != nullptr && AddCueGroupPosition(title, offset) != status::kOk) {
    return status::kFailure;
  }
  if (AppendBlockGroup(*dictionary_, cluster_layout_, group, title.cluster_bytes_position(), bytes) != status::kOk) {
    return status::kFailure;
  }
  ++title.cluster_groups;
  if (video && key) {
    slot.previous_group_position = static_cast<int64_t>(position);
    slot.previous_group_time = timecode;
  }

  slot.last_timecode = timecode;
  const int64_t end_ns = (block.time + block.duration) * kNsPer100Ns;
  slot.end_ns = slot.has_end ? std::max(slot.end_ns, end_ns) : end_ns;
  slot.has_end = true;
  title.cluster_latest = std::max(title.cluster_latest, timecode);
  return status::kOk;
}

int32_t MkvWriter::AddLacedBlockGroup(Title& title, const TrackRef& track, const LaceQueue::Lace& lace) {
  if (!title.cluster_open) return status::kFailure;
  const int64_t relative = RelativeTimecode(title, RoundToMs(lace.time));
  if (relative < kMinRelative || relative > kMaxRelative) return status::kFailure;
  GroupContent group;
  group.duration = uint64_t(lace.duration_ns / kTimecodeNs);
  lace_header_.resize(4);
  StoreBlockHeader(lace_header_.data(), track.number, relative, LacingFlags(lace.kind));
  MkvLace_WriteHeader(lace_header_, lace.kind, lace.sizes);
  group.header = lace_header_;
  group.data = lace.data;
  if (AppendBlockGroup(*dictionary_, cluster_layout_, group, title.cluster_bytes_position(), title.cluster_bytes) !=
      status::kOk) {
    return status::kFailure;
  }
  ++title.cluster_groups;
  TrackState& slot = title.slots[track.number];
  const int64_t end_ns = lace.time * kNsPer100Ns + lace.duration_ns;
  slot.end_ns = slot.has_end ? std::max(slot.end_ns, end_ns) : end_ns;
  slot.has_end = true;
  title.cluster_latest = std::max(title.cluster_latest, title.cluster_timecode + relative);
  return status::kOk;
}

int32_t MkvWriter::AddLacedBlocks(Title& title, const TrackRef& track, bool final) {
  LaceQueue& queue = *title.slots[track.number].lace;
  int32_t result = status::kOk;
  while (queue.Take(final, lace_)) {
    if (const int32_t added = AddLacedBlockGroup(title, track, lace_); added != status::kOk) result = added;
  }
  return result;
}

int32_t MkvWriter::WriteNextBlock(int32_t kind, int32_t index, ContainerBlock* block) {
  if (block == nullptr) return status::kBadArgument;
  Title* title = CurrentTitle();
  if (title == nullptr || title->finished) return status::kFailure;
  const auto type = static_cast<BlockType>(kind);
  TrackRef* found = FindTrack(*title, type, index);
  if (found == nullptr || !found->in_file) return status::kFailure;
  const TrackRef track = *found;
  if (track.number >= kTrackSlots) return status::kBadArgument;
  TrackState& slot = title->slots[track.number];

  block->time = RoundToMs(block->time);
  block->duration = RoundToMs(block->duration);
  block->kind = static_cast<uint32_t>(kind);
  title->cluster_made = false;

  const bool laced = type == BlockType::kAudio && slot.lace && slot.lace->mode() != kLaceModeNone;
  if (laced && !MkvLace_CanLace(slot.format_tag)) return QVA_ERR_LACING_AUD_TYPE_INVALID;
  if (laced && !track.default_duration) return status::kFailure;
  if (!title->head_written && WriteHead(*title) != status::kOk) return status::kFailure;
  if (ClusterEnds(*title, type, *block)) {
    if (const int32_t flushed = FlushCluster(*title); flushed != status::kOk) return flushed;
  }
  if (type != BlockType::kSubtitle || title->SubtitleOnly()) {
    slot.pending_time = block->time;
    slot.has_pending = true;
  }
  if (!title->cluster_open && NewCluster(*title, *block) != status::kOk) return status::kFailure;
  const bool seekable =
      type == BlockType::kVideo ? (block->flags & kBlockKeyFrame) != 0 : !title->HasVideo() && title->cluster_made;
  if (seekable && AddCuePoint(*title, track, *block) != status::kOk) return status::kFailure;

  int32_t result = status::kOk;
  if (laced) {
    result = slot.lace->Fill(ByteView(block->data, block->data ? block->size : 0), block->time);
    if (result == status::kOk) result = AddLacedBlocks(*title, track, false);
  } else {
    result = AddBlockGroup(*title, track, *block);
  }
  if (result == status::kOk && title->cluster_blocks++ == 0) title->cluster_first = title->cluster_latest;
  return result == status::kOk ? WriteClusterPiece(*title) : result;
}

}  // namespace qva::mkv

// Blocks into BlockGroups of the current Cluster: when a Cluster ends, what its Timecode is, the cue points of
// seekable blocks with their hierarchical index points, and laced audio.
#include <algorithm>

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

// To whole milliseconds, halves away from zero on the positive side (floor of t + 0.5 ms).
int64_t RoundToMs(int64_t time) {
  const int64_t shifted = time + kHundredNsPerMs / 2;
  int64_t ms = shifted / kHundredNsPerMs;
  if (shifted % kHundredNsPerMs < 0) --ms;
  return ms * kHundredNsPerMs;
}

int64_t ToTimecode(int64_t time) { return time * kNsPer100Ns / kTimecodeNs; }

void WriteBlockHeader(Bytes& out, uint32_t track_number, int64_t relative, uint8_t flags) {
  out.push_back(static_cast<uint8_t>(0x80 | track_number));
  AppendBe<uint16_t>(out, static_cast<uint16_t>(static_cast<int16_t>(relative)));
  out.push_back(flags);
}

}  // namespace

int64_t MkvWriter::RelativeTimecode(const Title& title, int64_t time) const {
  return (time * kNsPer100Ns - title.cluster_timecode * kTimecodeNs) / kTimecodeNs;
}

bool MkvWriter::ClusterEnds(const Title& title, BlockType kind, const ContainerBlock& block) const {
  if (!title.cluster) return false;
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
    if (qsas_mode_ != 0 && span_blocks_ != 0) return static_cast<int64_t>(title.cluster_blocks) >= span_blocks_;
    return key || latest - cluster >= kVideoClusterSpanMs;
  }
  if (title.HasAudio()) return latest / kAudioClusterPeriodMs != cluster / kAudioClusterPeriodMs;
  const int64_t start = block.time / kHundredNsPerMs - title.cluster_timecode;
  return start > kSubtitleClusterSpanMs || start < 0;
}

int32_t MkvWriter::FlushCluster(Title& title) {
  std::unique_ptr<EbmlNode> cluster = std::move(title.cluster);
  const int32_t result = WriteTopLevel(title, *cluster);
  title.cluster_cues.clear();
  title.cue_point = nullptr;
  title.cluster_blocks = 0;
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
  title.cluster = EbmlNode::Create(*dictionary_, id::kCluster);
  if (title.cluster == nullptr) return status::kFailure;
  title.cluster_timecode = std::max<int64_t>(0, ToTimecode(earliest));
  title.cluster_latest = title.cluster_timecode;
  if (AddUint(*title.cluster, id::kTimecode, uint64_t(title.cluster_timecode)) != status::kOk) {
    title.cluster.reset();
    return status::kFailure;
  }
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

int32_t MkvWriter::AddBlockGroup(Title& title, const TrackRef& track, const ContainerBlock& block) {
  TrackState& slot = title.slots[track.number];
  const int64_t duration = block.duration * kNsPer100Ns / kTimecodeNs;
  const EbmlNode* default_node = track.entry->Find(id::kDefaultDuration);
  const int64_t default_duration = default_node != nullptr ? int64_t(default_node->uint_value()) / kTimecodeNs : 0;
  const int64_t relative = RelativeTimecode(title, block.time);
  if (relative < kMinRelative || relative > kMaxRelative) return status::kFailure;
  if (block.data == nullptr && block.size != 0) return status::kBadArgument;

  std::unique_ptr<EbmlNode> group = EbmlNode::Create(*dictionary_, id::kBlockGroup);
  if (group == nullptr) return status::kFailure;
  if (!(no_equal_durations_ && duration == default_duration) &&
      AddUint(*group, id::kBlockDuration, uint64_t(std::max<int64_t>(0, duration))) != status::kOk) {
    return status::kFailure;
  }
  const bool video = track.kind == BlockType::kVideo;
  const bool key = (block.flags & kBlockKeyFrame) != 0;
  const int64_t timecode = title.cluster_timecode + relative;
  EbmlNode* reference = nullptr;
  if (video && !key) {
    reference = New(*group, id::kReferenceBlock);
    if (reference == nullptr || reference->SetSint(slot.last_timecode - timecode) != status::kOk) {
      return status::kFailure;
    }
  }
  EbmlNode* block_node = New(*group, id::kBlock);
  if (block_node == nullptr) return status::kFailure;
  Bytes bytes;
  bytes.reserve(4 + block.size);
  WriteBlockHeader(bytes, track.number, relative, video && key ? 0x80 : 0);
  bytes.insert(bytes.end(), block.data, block.data + block.size);
  if (block_node->SetBinary(std::move(bytes)) != status::kOk) return status::kFailure;
  if (video && key) {
    group->mark = kMarkReferenceChain;
    group->slot = track.number;
  }
  if (block_group_positions_ && title.cue_point != nullptr) {
    EbmlNode* positions = title.cue_point->Find(id::kCueTrackPositions);
    EbmlNode* list = positions != nullptr ? positions->Find(id::kCueBlockGroupPositions) : nullptr;
    if (positions != nullptr && list == nullptr) list = New(*positions, id::kCueBlockGroupPositions);
    EbmlNode* entry = list != nullptr ? New(*list, id::kCueBlockGroupPosition) : nullptr;
    if (entry == nullptr || entry->SetUint(kUnsetPosition) != status::kOk) return status::kFailure;
    group->linked = entry;
  }
  if (title.cluster->Add(std::move(group)) != status::kOk) return status::kFailure;

  slot.last_timecode = timecode;
  const int64_t end_ns = (block.time + block.duration) * kNsPer100Ns;
  slot.end_ns = slot.has_end ? std::max(slot.end_ns, end_ns) : end_ns;
  slot.has_end = true;
  title.cluster_latest = std::max(title.cluster_latest, timecode);
  return status::kOk;
}

int32_t MkvWriter::AddLacedBlockGroup(Title& title, const TrackRef& track, LaceQueue::Lace& lace) {
  if (!title.cluster) return status::kFailure;
  const int64_t relative = RelativeTimecode(title, RoundToMs(lace.time));
  if (relative < kMinRelative || relative > kMaxRelative) return status::kFailure;
  std::unique_ptr<EbmlNode> group = EbmlNode::Create(*dictionary_, id::kBlockGroup);
  if (group == nullptr || AddUint(*group, id::kBlockDuration, uint64_t(lace.duration_ns / kTimecodeNs)) != 0) {
    return status::kFailure;
  }
  EbmlNode* block_node = New(*group, id::kBlock);
  if (block_node == nullptr) return status::kFailure;
  Bytes bytes;
  bytes.reserve(5 + 8 * lace.sizes.size() + lace.data.size());
  WriteBlockHeader(bytes, track.number, relative, LacingFlags(lace.kind));
  MkvLace_WriteHeader(bytes, lace.kind, lace.sizes);
  Append(bytes, lace.data);
  if (block_node->SetBinary(std::move(bytes)) != status::kOk || title.cluster->Add(std::move(group)) != 0) {
    return status::kFailure;
  }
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
  while (std::optional<LaceQueue::Lace> lace = queue.Take(final)) {
    if (const int32_t added = AddLacedBlockGroup(title, track, *lace); added != status::kOk) result = added;
  }
  return result;
}

int32_t MkvWriter::WriteNextBlock(int32_t kind, int32_t index, ContainerBlock* block) {
  if (block == nullptr) return status::kBadArgument;
  Title* title = CurrentTitle();
  if (title == nullptr || title->finished) return status::kFailure;
  const auto type = static_cast<BlockType>(kind);
  TrackRef* found = FindTrack(*title, type, index);
  if (found == nullptr) return status::kFailure;
  const TrackRef track = *found;
  if (track.number >= kTrackSlots) return status::kBadArgument;
  TrackState& slot = title->slots[track.number];

  block->time = RoundToMs(block->time);
  block->duration = RoundToMs(block->duration);
  block->kind = static_cast<uint32_t>(kind);
  title->cluster_made = false;

  const bool laced = type == BlockType::kAudio && slot.lace && slot.lace->mode() != kLaceModeNone;
  if (laced && track.entry->Find(id::kDefaultDuration) == nullptr) return status::kFailure;
  if (!title->head_written && WriteHead(*title) != status::kOk) return status::kFailure;
  if (ClusterEnds(*title, type, *block) && FlushCluster(*title) != status::kOk) return status::kFailure;
  if (type != BlockType::kSubtitle || title->SubtitleOnly()) {
    slot.pending_time = block->time;
    slot.has_pending = true;
  }
  if (!title->cluster && NewCluster(*title, *block) != status::kOk) return status::kFailure;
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
  return result;
}

}  // namespace qva::mkv

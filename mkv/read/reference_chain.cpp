#include "mkv/read/reference_chain.h"

namespace qva::mkv {
namespace {

// The forward walk looks one second ahead; the backward walk gives up (to the index) after this many links.
constexpr int64_t kWalkSpan = 10'000'000;
constexpr int kMaxWalkBlocks = 4096;
constexpr int kMaxChainSteps = 4096;

}  // namespace

std::optional<ChainKey> ReferenceChain::Previous(const SegmentRecord& segment, const TrackRecord& track,
                                                 const RawBlock& block, const ChainKey& at) {
  if (!block.frame_reference) return std::nullopt;
  const FrameReference& reference = *block.frame_reference;
  // A link must point back in the file and in time, so that a walk along the chain ends.
  if (reference.offset > at.position || reference.ticks >= uint64_t(at.ticks)) return std::nullopt;
  const int64_t ticks = int64_t(reference.ticks);
  return ChainKey{at.position - reference.offset, ticks, segment.TicksTo100ns(ticks, track.timecode_scale)};
}

void ReferenceChain::Note(const SegmentRecord& segment, const TrackRecord& track, const RawBlock& block, bool key) {
  if (track.link_kind != TrackRecord::LinkKind::kMaster || !key || block.Ticks() < 0) return;
  track_ = track.number;
  newest_ = {block.position, block.Ticks(), segment.TicksTo100ns(block.Ticks(), track.timecode_scale)};
  previous_ = Previous(segment, track, block, newest_);
}

std::optional<int64_t> ReferenceChain::Walk(EbmlSource& source, const SegmentRecord& segment, const TrackRecord& track,
                                            const ChainKey& from, int64_t time, bool before) const {
  ClusterCursor cursor;
  cursor.Reset(from.position);
  cursor.Anchor(from.ticks);
  RawBlock block;
  int64_t last_before = from.time;
  for (int blocks = 0; blocks < kMaxWalkBlocks && cursor.Next(source, segment, block, BlockRead::kHeaderOnly) == 0;
       ++blocks) {
    if (block.header.track_number != track.number) continue;
    const int64_t at = segment.TicksTo100ns(block.Ticks(), track.timecode_scale);
    if (before && at >= time) return last_before;
    if (at - from.time > kWalkSpan) return std::nullopt;
    if (!block.IsKey(track.kind)) continue;
    if (!before && at > time) return at;
    if (before) last_before = at;
  }
  return std::nullopt;  // the track's blocks end, or too many others lie between
}

std::optional<int64_t> ReferenceChain::Before(EbmlSource& source, const SegmentRecord& segment,
                                              const TrackRecord& track, int64_t time) {
  if (!Follows(track)) return std::nullopt;
  if (time > newest_.time) {
    return time - newest_.time <= kWalkSpan ? Walk(source, segment, track, newest_, time, true) : std::nullopt;
  }
  ChainKey newer = newest_;
  std::optional<ChainKey> older = previous_;
  for (int steps = 0; older && steps < kMaxChainSteps; ++steps) {
    if (older->time < time) {
      // The link found is kept, so that positioning to its time goes straight there.
      newest_ = newer;
      previous_ = older;
      return older->time;
    }
    // One link back: the older key frame's own BlockGroup names the one before it.
    ClusterCursor cursor;
    cursor.Reset(older->position);
    cursor.Anchor(older->ticks);
    RawBlock block;
    if (cursor.Next(source, segment, block, BlockRead::kHeaderOnly) != 0 || block.position != older->position ||
        block.simple || block.header.track_number != track.number) {
      return std::nullopt;
    }
    newer = *older;
    older = Previous(segment, track, block, newer);
  }
  return std::nullopt;  // the chain ends (its first key frame carries no link): the index answers
}

std::optional<int64_t> ReferenceChain::After(EbmlSource& source, const SegmentRecord& segment, const TrackRecord& track,
                                             int64_t time) {
  if (!Follows(track)) return std::nullopt;
  if (time < newest_.time) {
    // Between the two known key frames the newer one is next.
    if (previous_ && previous_->time <= time) return newest_.time;
    return std::nullopt;
  }
  if (time - newest_.time >= kWalkSpan) return std::nullopt;
  return Walk(source, segment, track, newest_, time, false);
}

std::optional<ChainKey> ReferenceChain::At(const TrackRecord& track, int64_t time) const {
  if (!Follows(track)) return std::nullopt;
  if (newest_.time == time) return newest_;
  if (previous_ && previous_->time == time) return previous_;
  return std::nullopt;
}

}  // namespace qva::mkv

#include "mkv/read/key_index.h"

#include <algorithm>
#include <utility>

#include "mkv/element_ids.h"
#include "mkv/read/cluster_cursor.h"

namespace qva::mkv {
namespace {

bool EarlierKey(const KeyPoint& a, const KeyPoint& b) { return a.time < b.time; }

// Of two key frames that fit a search, whether `at` answers it better than `best`: the last one before the time,
// the first one after it.
bool Closer(int64_t at, int64_t best, KeySearch search) { return search == KeySearch::kAfter ? at < best : at >= best; }

}  // namespace

std::optional<KeyPoint> FindIn(const std::vector<KeyPoint>& keys, int64_t time, KeySearch search) {
  // Sorted by time, the keys that fit a search before the time come first, those that fit one after it last.
  const bool after = search == KeySearch::kAfter;
  auto border = std::partition_point(keys.begin(), keys.end(),
                                     [&](const KeyPoint& k) { return Fits(k.time, time, search) != after; });
  if (after) return border == keys.end() ? std::nullopt : std::optional<KeyPoint>(*border);
  return border == keys.begin() ? std::nullopt : std::optional<KeyPoint>(*(border - 1));
}

KeyAnswer KeyIndex::Find(int64_t time, KeySearch search) {
  if (std::optional<KeyAnswer> answer = FindByHierarchicalIndex(time, search)) return *answer;
  if (const std::vector<KeyPoint>& cues = CueKeys(); !cues.empty()) return {FindIn(cues, time, search)};
  if (walked_keys_ && !walked_keys_->empty()) return {FindIn(*walked_keys_, time, search)};
  return FindByClusterTimecodes(time, search);
}

const std::vector<KeyPoint>& KeyIndex::All() {
  const std::vector<KeyPoint>& cues = CueKeys();
  return cues.empty() ? WalkedKeys() : cues;
}

const std::vector<KeyPoint>& KeyIndex::CueKeys() {
  if (cue_keys_) return *cue_keys_;
  cue_keys_.emplace();
  (void)LoadCues(source_, segment_);
  const std::vector<CueEntry>& cues = segment_.cues;
  // With a gap, the first cue point is kept, and after it each point whose predecessor lies at least the gap
  // after the last kept point (or at time 0).
  std::vector<bool> kept;
  if (settings_.index_gap > 0 && !cues.empty()) {
    std::vector<std::pair<uint32_t, uint64_t>> points;  // ordinal, time
    points.reserve(cues.size());
    for (const CueEntry& cue : cues) points.push_back({cue.point, cue.time});
    std::sort(points.begin(), points.end());
    points.erase(
        std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        points.end());
    kept.assign(points.back().first + 1, false);
    bool keep_next = true;
    uint64_t last = 0;
    for (auto [ordinal, time] : points) {
      const bool keep = keep_next;
      keep_next = time - last >= settings_.index_gap || time == 0;
      if (keep) last = time;
      kept[ordinal] = keep;
    }
  }
  for (const CueEntry& cue : cues) {
    if (!kept.empty() && !kept[cue.point]) continue;
    if (cue.track == track_.number && KnownCluster(cue.cluster_position)) {
      cue_keys_->push_back({segment_.TicksTo100ns(int64_t(cue.time), track_.timecode_scale), cue.cluster_position});
    }
  }
  std::stable_sort(cue_keys_->begin(), cue_keys_->end(), EarlierKey);
  return *cue_keys_;
}

const std::vector<KeyPoint>& KeyIndex::WalkedKeys() {
  if (walked_keys_) return *walked_keys_;
  walked_keys_.emplace();
  // No Cues for the track: its key frames are found by walking the block headers once.
  ClusterCursor cursor;
  cursor.Reset(segment_.first_cluster());
  RawBlock raw;
  while (cursor.Next(source_, segment_, raw, BlockRead::kHeaderOnly) == 0) {
    if (raw.header.track_number != track_.number || !raw.IsKey(track_.kind)) continue;
    walked_keys_->push_back({segment_.TicksTo100ns(raw.Ticks(), track_.timecode_scale), raw.cluster_position});
  }
  std::stable_sort(walked_keys_->begin(), walked_keys_->end(), EarlierKey);
  return *walked_keys_;
}

std::optional<KeyPoint> KeyIndex::ScanCluster(size_t cluster, int64_t time, KeySearch search) {
  const uint64_t position = segment_.clusters[cluster].position;
  ClusterCursor cursor;
  cursor.Reset(position);
  RawBlock raw;
  std::optional<KeyPoint> found;
  while (cursor.Next(source_, segment_, raw, BlockRead::kHeaderOnly) == 0 && raw.cluster_position == position) {
    if (raw.header.track_number != track_.number || !raw.IsKey(track_.kind)) continue;
    const int64_t at = segment_.TicksTo100ns(raw.Ticks(), track_.timecode_scale);
    if (Fits(at, time, search) && (!found || Closer(at, found->time, search))) found = KeyPoint{at, position};
  }
  return found;
}

KeyAnswer KeyIndex::FindByClusterTimecodes(int64_t time, KeySearch search) {
  (void)CompleteClusterTable(source_, segment_);
  const std::vector<ClusterEntry>& clusters = segment_.clusters;
  if (clusters.empty()) return {};
  auto start_of = [&](size_t i) { return segment_.TicksTo100ns(int64_t(clusters[i].timecode), track_.timecode_scale); };
  // The Cluster that holds the time: the last one starting at or before it.
  size_t holding = 0;
  while (holding + 1 < clusters.size() && start_of(holding + 1) <= time) ++holding;
  // Only that Cluster's blocks are read, and those of its neighbours when it has no key frame that fits.
  if (search == KeySearch::kAfter) {
    for (size_t i = holding; i < clusters.size(); ++i) {
      if (std::optional<KeyPoint> found = ScanCluster(i, time, search)) return {found};
    }
    return {};
  }
  for (size_t i = holding + 1; i-- > 0;) {
    if (std::optional<KeyPoint> found = ScanCluster(i, time, search)) return {found};
  }
  return {std::nullopt, time < start_of(0)};
}

bool KeyIndex::KnownCluster(uint64_t position) {
  const std::vector<ClusterEntry>& clusters = segment_.clusters;
  auto at = std::lower_bound(clusters.begin(), clusters.end(), position,
                             [](const ClusterEntry& c, uint64_t p) { return c.position < p; });
  if (at != clusters.end() && at->position == position) return true;
  // Clusters that the walk jumped over through the SeekHead: the header there tells.
  if (position < segment_.first_cluster() || position >= segment_.end) return false;
  source_.Seek(position);
  ElementHeader header;
  return source_.ReadHeader(header) == 0 && header.id == id::kCluster;
}

std::optional<KeyAnswer> KeyIndex::FindByHierarchicalIndex(int64_t time, KeySearch search) {
  SegmentRecord& seg = segment_;
  if (!settings_.use_hierarchical_index || !seg.has_hierarchical_index() || seg.cues_positions.empty()) {
    return std::nullopt;
  }
  (void)LoadHierarchicalIndex(source_, seg);
  auto first = std::lower_bound(seg.hier.begin(), seg.hier.end(), track_.number,
                                [](const HierEntry& e, uint64_t n) { return e.track < n; });
  auto last = std::upper_bound(first, seg.hier.end(), track_.number,
                               [](uint64_t n, const HierEntry& e) { return n < e.track; });
  if (first == last) return std::nullopt;  // the track is not in the index: the Cues alone answer
  // The last point at or before the time (before it, for a strict search) starts the walk through the Cues;
  // a time before the first point walks from the start of the Cues.
  const KeySearch starts = search == KeySearch::kBefore ? KeySearch::kBefore : KeySearch::kAtOrBefore;
  uint64_t place = seg.cues_positions[0];
  for (auto entry = first; entry != last; ++entry) {
    if (!Fits(seg.TicksTo100ns(int64_t(entry->time), track_.timecode_scale), time, starts)) break;
    place = entry->cue_position;
  }
  // In time order: a search after the time takes the first cue that fits, one before it the last.
  KeyAnswer answer;
  auto visit = [&](const CueEntry& cue) {
    if (!KnownCluster(cue.cluster_position)) return true;
    const int64_t at = seg.TicksTo100ns(int64_t(cue.time), track_.timecode_scale);
    const bool fits = Fits(at, time, search);
    if (fits) answer.key = KeyPoint{at, cue.cluster_position};
    return search == KeySearch::kAfter ? !fits : fits;
  };
  // A place that is no CuePoint: the index is damaged, and the Cues alone answer.
  if (VisitCuesFrom(source_, seg, place, track_.number, visit) != 0) return std::nullopt;
  return answer;
}

}  // namespace qva::mkv

// The key frames of one track, where positioning lands and what the sync queries answer, from the best source the
// Segment has: its hierarchical index, which narrows the walk through the Cues to the part near a time; the Cues;
// without Cues for the track, the Clusters' Timecodes, by which only the Cluster that holds a time is read; and a
// walk of every block header, for the whole list of key frames.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mkv/read/ebml_source.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// A key frame: where positioning may land.
struct KeyPoint {
  int64_t time = 0;  // 100-ns
  uint64_t cluster_position = 0;
};

// The key frame asked for: the last one at or before a time, the last one strictly before it, or the first one
// strictly after it.
enum class KeySearch { kAtOrBefore, kBefore, kAfter };

// Whether a key frame at `at` answers a search for `time`.
constexpr bool Fits(int64_t at, int64_t time, KeySearch search) {
  switch (search) {
    case KeySearch::kAtOrBefore: return at <= time;
    case KeySearch::kBefore: return at < time;
    case KeySearch::kAfter: return at > time;
  }
  return false;
}

// What a search found; without a key frame, whether the time lies before the Segment's first Cluster, which only
// the Clusters' Timecodes tell.
struct KeyAnswer {
  std::optional<KeyPoint> key;
  bool before_clusters = false;
};

// How the reader's settings choose among the sources.
struct KeySettings {
  bool use_hierarchical_index = true;
  uint64_t index_gap = 0;  // the least distance between the cue points used, in CueTime units (0: all of them)
};

class KeyIndex {
 public:
  KeyIndex(EbmlSource& source, SegmentRecord& segment, const TrackRecord& track, KeySettings settings)
      : source_(source), segment_(segment), track_(track), settings_(settings) {}

  KeyAnswer Find(int64_t time, KeySearch search);
  // Every key frame of the track, sorted by time: the Cues', or without them those of the block walk.
  const std::vector<KeyPoint>& All();

 private:
  // The track's points in the Cues, thinned by the index gap, of Clusters that are there (once).
  const std::vector<KeyPoint>& CueKeys();
  // The track's key frames from a walk of every block header (once).
  const std::vector<KeyPoint>& WalkedKeys();
  // nullopt when the hierarchical index cannot answer (not in use, not there, the track not in it, damaged).
  std::optional<KeyAnswer> FindByHierarchicalIndex(int64_t time, KeySearch search);
  KeyAnswer FindByClusterTimecodes(int64_t time, KeySearch search);
  std::optional<KeyPoint> ScanCluster(size_t cluster, int64_t time, KeySearch search);
  bool KnownCluster(uint64_t position);

  EbmlSource& source_;
  SegmentRecord& segment_;
  const TrackRecord& track_;
  KeySettings settings_;
  std::optional<std::vector<KeyPoint>> cue_keys_;
  std::optional<std::vector<KeyPoint>> walked_keys_;
};

// The key frame of a sorted list that answers the search.
std::optional<KeyPoint> FindIn(const std::vector<KeyPoint>& keys, int64_t time, KeySearch search);

}  // namespace qva::mkv

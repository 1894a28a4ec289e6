// The Cues and the hierarchical index of a Segment: read on first use, for positioning and the sync queries.
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "mkv/element_ids.h"
#include "mkv/read/element_handlers.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {
namespace {

// Turns CuePoints and hierarchical index points into flat tables on the SegmentRecord, one entry
// per track and place. Child handlers fill a small record for each point, and the loaders check
// its offsets against the Segment or the Cues before they store absolute positions. Both loaders
// rely on the places noted by the Segment's top-level walk, so that walk has to come first.
// VisitCuesFrom uses neither table: it parses CuePoints again from a given place and hands them to
// a callback.
struct CuePointRecord {
  uint64_t time = 0;
  bool has_time = false;
  std::vector<std::pair<uint64_t, uint64_t>> positions;  // track, cluster offset
};
struct CueTrackRecord {
  uint64_t track = 0;
  // Optional because offset 0 is a valid value, the start of the Segment's data, and must differ
  // from an absent element.
  std::optional<uint64_t> cluster;
};
constexpr ChildHandler<CueTrackRecord> kCueTrackChildren[] = {
    {id::kCueTrack, Store<&CueTrackRecord::track>},
    {id::kCueClusterPosition, Store<&CueTrackRecord::cluster>},
};
int32_t StoreCueTime(EbmlSource& source, const ElementHeader& element, CuePointRecord& point, int) {
  // A failed read is kept in has_time, not returned; the callers then drop the whole point.
  point.has_time = source.ReadUint(element.size, point.time) == 0;
  return 0;
}
int32_t OnCueTrackPositions(EbmlSource& source, const ElementHeader& element, CuePointRecord& point, int depth) {
  CueTrackRecord record;
  (void)ParseChildren(source, element, record, kCueTrackChildren, depth);
  // A missing CueTrack leaves the track at 0 and the pair is still kept; a missing cluster
  // position drops it. The cap of 256 bounds what a damaged point can make grow.
  if (record.cluster && point.positions.size() < 256) point.positions.push_back({record.track, *record.cluster});
  return 0;
}
constexpr ChildHandler<CuePointRecord> kCuePointChildren[] = {
    {id::kCueTime, StoreCueTime},
    {id::kCueTrackPositions, OnCueTrackPositions},
};

// The family's hierarchical index: points with a time and, per track, where its CuePoint lies in the Cues.
struct HierPointRecord {
  std::optional<uint64_t> time;
  std::vector<std::pair<uint64_t, uint64_t>> positions;  // track, cue offset
};
struct HierPositionsRecord {
  std::optional<uint64_t> track, cue_offset;
};
constexpr ChildHandler<HierPositionsRecord> kHierPositionsChildren[] = {
    {id::kHierIndexTrack, Store<&HierPositionsRecord::track>},
    {id::kHierIndexCuePos, Store<&HierPositionsRecord::cue_offset>},
};
int32_t OnHierPositions(EbmlSource& source, const ElementHeader& element, HierPointRecord& point, int depth) {
  HierPositionsRecord record;
  (void)ParseChildren(source, element, record, kHierPositionsChildren, depth);
  // Unlike a cue's pair, this one needs its track as well as its offset.
  if (record.track && record.cue_offset && point.positions.size() < 256) {
    point.positions.push_back({*record.track, *record.cue_offset});
  }
  return 0;
}
constexpr ChildHandler<HierPointRecord> kHierPointChildren[] = {
    {id::kHierIndexTime, Store<&HierPointRecord::time>},
    {id::kHierIndexPositions, OnHierPositions},
};

}  // namespace

int32_t LoadCues(EbmlSource& source, SegmentRecord& segment) {
  if (segment.cues_loaded) return 0;
  // Set before reading, so that damaged Cues are not read again on each call.
  segment.cues_loaded = true;
  uint32_t ordinal = 0;
  // The list holds begin and end pairs, one per Cues element, so several Cues merge into one
  // table.
  for (size_t i = 0; i + 1 < segment.cues_positions.size(); i += 2) {
    ElementHeader cues{id::kCues, 0, segment.cues_positions[i],
                       segment.cues_positions[i + 1] - segment.cues_positions[i]};
    (void)EbmlForEachChild(source, cues.data_position, cues.end(), [&](const ElementHeader& child) -> int32_t {
      if (child.id != id::kCuePoint) return 0;
      CuePointRecord point;
      (void)ParseChildren(source, child, point, kCuePointChildren, 1);
      if (!point.has_time) return 0;
      // Counts timed CuePoints from 1 across all Cues; the entries of one CuePoint share the
      // number, which still tells them apart after the sort.
      ++ordinal;
      for (auto [track, offset] : point.positions) {
        uint64_t position = segment.data_position + offset;
        // Comparing the offset with the Segment's length, not the sum with its end, keeps a huge
        // offset that wraps the addition from passing.
        if (offset < segment.end - segment.data_position) {
          segment.cues.push_back({point.time, track, position, ordinal});
        }
      }
      return 0;
    });
  }
  // Groups by track, then time: (2, 0), (1, 50), (1, 0) become (1, 0), (1, 50), (2, 0). Equal
  // times keep file order.
  std::stable_sort(segment.cues.begin(), segment.cues.end(), [](const CueEntry& a, const CueEntry& b) {
    return a.track != b.track ? a.track < b.track : a.time < b.time;
  });
  return 0;
}

int32_t LoadHierarchicalIndex(EbmlSource& source, SegmentRecord& segment) {
  if (segment.hier_loaded) return 0;
  segment.hier_loaded = true;
  if (!segment.has_hierarchical_index() || segment.cues_positions.empty()) return 0;
  // The positions are relative to the first byte of the Cues element and must name a place inside its data.
  const uint64_t cues_data = segment.cues_positions[0], cues_end = segment.cues_positions[1];
  int32_t result =
      EbmlForEachChild(source, segment.hier_position, segment.hier_end, [&](const ElementHeader& child) -> int32_t {
        if (child.id != id::kHierIndexPoint) return 0;
        HierPointRecord point;
        (void)ParseChildren(source, child, point, kHierPointChildren, 1);
        if (!point.time) return 0;
        std::vector<uint64_t> seen;
        for (auto [track, offset] : point.positions) {
          if (std::find(seen.begin(), seen.end(), track) != seen.end()) continue;  // the first pair of a track
          // Marked before the range checks, so a first pair that is out of range still shuts out
          // later pairs of its track.
          seen.push_back(track);
          // With the Cues element at 1000, its data at 1012 and its end at 1500, offsets 12 to 499
          // pass; 500 fails here, and 5 fails below because 1005 lies in the header.
          if (offset >= cues_end - segment.cues_start) continue;
          uint64_t place = segment.cues_start + offset;
          if (place >= cues_data) segment.hier.push_back({*point.time, track, place});
        }
        return 0;
      });
  // Sorts by track alone; within a track the points stay in file order, whatever their times.
  std::stable_sort(segment.hier.begin(), segment.hier.end(),
                   [](const HierEntry& a, const HierEntry& b) { return a.track < b.track; });
  return result;
}

int32_t VisitCuesFrom(EbmlSource& source, const SegmentRecord& segment, uint64_t place, uint64_t track,
                      const std::function<bool(const CueEntry&)>& visit) {
  if (segment.cues_positions.empty()) return kFailure;
  const uint64_t cues_data = segment.cues_positions[0], cues_end = segment.cues_positions[1];
  if (place < cues_data || place >= cues_end) return kFailure;
  bool first = true;
  bool leading_cue = false;
  (void)EbmlForEachChild(source, place, cues_end, [&](const ElementHeader& child) -> int32_t {
    // Filler between CuePoints is skipped, but at `place` itself it ends the walk, which then
    // answers kFailure.
    if (child.id == id::kVoid || child.id == id::kCrc32) return first ? 1 : 0;
    if (child.id != id::kCuePoint) return 1;
    if (first) leading_cue = true;
    first = false;
    CuePointRecord point;
    (void)ParseChildren(source, child, point, kCuePointChildren, 1);
    if (!point.has_time) return 0;
    for (auto [number, offset] : point.positions) {
      if (number != track) continue;
      // Only the track's first pair counts: if it points outside the Segment, the point is skipped
      // and the walk goes on.
      if (offset >= segment.end - segment.data_position) return 0;
      return visit(CueEntry{point.time, number, segment.data_position + offset}) ? 0 : 1;
    }
    return 0;
  });
  // Success means that a CuePoint began at `place`, even if none was passed to `visit`.
  return leading_cue ? 0 : kFailure;
}

}  // namespace qva::mkv

// Lookups over a Segment's tracks, and its time unit.
#include <algorithm>
#include <cmath>
#include <utility>

#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// Tracks of other types (buttons, logos, complex) are kept but not reachable: their blocks are not read.
const TrackRecord* SegmentRecord::TrackByNumber(uint64_t number) const {
  for (const TrackRecord& track : tracks) {
    if (track.number == number) return track.kind == BlockType::kOther ? nullptr : &track;
  }
  return nullptr;
}
TrackRecord* SegmentRecord::TrackByNumber(uint64_t number) {
  return const_cast<TrackRecord*>(std::as_const(*this).TrackByNumber(number));
}
const TrackRecord* SegmentRecord::TrackAt(BlockType kind, int32_t index) const {
  if (kind == BlockType::kOther) return nullptr;
  for (const TrackRecord& track : tracks) {
    if (track.kind == kind && track.index == index) return &track;
  }
  return nullptr;
}
TrackRecord* SegmentRecord::TrackAt(BlockType kind, int32_t index) {
  return const_cast<TrackRecord*>(std::as_const(*this).TrackAt(kind, index));
}
int32_t SegmentRecord::TrackCount(BlockType kind) const {
  return int32_t(std::count_if(tracks.begin(), tracks.end(), [kind](const TrackRecord& t) { return t.kind == kind; }));
}
const TrackRecord* SegmentRecord::TrackByUid(uint64_t track_uid) const {
  for (const TrackRecord& track : tracks) {
    if (track.uid == track_uid) return &track;
  }
  return nullptr;
}

int64_t SegmentRecord::TicksTo100ns(int64_t ticks, double track_scale) const {
  if (track_scale == 1.0) {
    // Nanoseconds first: 20,832 ns ticks must not be cut to 208 units of 100 ns. The scale is at most 1e9, so
    // the product stays in range for any time below 292 years.
    int64_t ns = ticks * int64_t(timecode_scale_ns);
    return ns >= 0 ? ns / 100 : -((-ns + 99) / 100);
  }
  return int64_t(std::floor(double(ticks) * double(timecode_scale_ns) * track_scale / 100.0));
}

}  // namespace qva::mkv

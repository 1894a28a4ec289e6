#include "mkv/read/frame_durations.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mkv/read/cluster_cursor.h"

namespace qva::mkv {
namespace {

// A track without DefaultDuration has its frame duration measured from the times of its first blocks.
constexpr size_t kMeasuredBlocks = 16;
// Blocks of the Segment after a track's first block within which its others are looked for.
constexpr size_t kLookAhead = 512;

// Video: the least distance between the times of its first blocks, which come in decoding order when pictures are
// reordered. 0 when there are fewer than two times.
double LeastStep(std::vector<std::pair<int64_t, size_t>> blocks) {
  std::sort(blocks.begin(), blocks.end());
  int64_t least = 0;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const int64_t step = blocks[i].first - blocks[i - 1].first;
    if (step > 0 && (least == 0 || step < least)) least = step;
  }
  return double(least);
}

// Audio: the distance from each block to the next over the first block's frames, the median of them, so that
// the short frames that open a Vorbis or Opus stream do not set the duration of all the others.
double MedianFrameStep(const std::vector<std::pair<int64_t, size_t>>& blocks) {
  std::vector<double> steps;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const int64_t step = blocks[i].first - blocks[i - 1].first;
    if (step > 0) steps.push_back(double(step) / double(blocks[i - 1].second));
  }
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

}  // namespace

void MeasureFrameDurations(EbmlSource& source, SegmentRecord& seg) {
  struct FirstBlocks {
    std::vector<std::pair<int64_t, size_t>> blocks;  // ticks, frames
    bool wanted = false;
    size_t passed = 0;  // blocks of the Segment since the track's first one
  };
  std::vector<FirstBlocks> first(seg.tracks.size());
  size_t wanted = 0;
  for (size_t i = 0; i < seg.tracks.size(); ++i) {
    const TrackRecord& track = seg.tracks[i];
    first[i].wanted =
        (track.kind == BlockType::kAudio || track.kind == BlockType::kVideo) && track.frame_duration_ns() == 0;
    wanted += first[i].wanted;
  }
  auto done = [&](FirstBlocks& f) {
    f.wanted = false;
    --wanted;
  };
  ClusterCursor cursor;
  cursor.Reset(seg.first_cluster());
  RawBlock raw;
  // A track may start late (audio delayed behind the video): each track is measured from its own first block on,
  // wherever it lies, and the walk ends once every track has its blocks.
  while (wanted > 0 && cursor.Next(source, seg, raw, BlockRead::kHeaderOnly) == 0) {
    TrackRecord* track = seg.TrackByNumber(raw.header.track_number);
    if (track) {
      FirstBlocks& f = first[size_t(track - seg.tracks.data())];
      if (f.wanted) {
        const size_t count_at = raw.header.header_size;
        const size_t frames = raw.header.lacing() && count_at < raw.data.size() ? size_t(raw.data[count_at]) + 1 : 1;
        f.blocks.push_back({raw.Ticks(), frames});
        if (f.blocks.size() == kMeasuredBlocks) done(f);
      }
    }
    // A track whose blocks are few: those among the next few hundred blocks after its first are enough.
    for (FirstBlocks& f : first) {
      if (f.wanted && !f.blocks.empty() && ++f.passed == kLookAhead) done(f);
    }
  }
  for (size_t i = 0; i < seg.tracks.size(); ++i) {
    TrackRecord& track = seg.tracks[i];
    const double ticks =
        track.kind == BlockType::kVideo ? LeastStep(first[i].blocks) : MedianFrameStep(first[i].blocks);
    const double ns = ticks * double(seg.timecode_scale_ns) * track.timecode_scale;
    if (ns > 0 && ns < 1e10) track.measured_duration_ns = uint64_t(std::llround(ns));
  }
}

}  // namespace qva::mkv

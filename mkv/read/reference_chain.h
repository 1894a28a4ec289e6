// The key frames of a master-linked (trick) track, found without an index: each of its key-frame BlockGroups
// carries a ReferenceFrame naming the track's previous one, so a player stepping backwards follows the chain from
// the last key frame read, and one stepping forwards walks the next second of blocks. What the chain cannot tell
// is left to the index.
#pragma once

#include <cstdint>
#include <optional>

#include "mkv/read/cluster_cursor.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// A key frame of the track: its BlockGroup (or SimpleBlock) and its time.
struct ChainKey {
  uint64_t position = 0;
  int64_t ticks = 0;
  int64_t time = 0;  // 100-ns
};

class ReferenceChain {
 public:
  void Clear() { track_ = 0; }
  // A block of `track` was read; a key frame of a master-linked track becomes the newest known link.
  void Note(const SegmentRecord& segment, const TrackRecord& track, const RawBlock& block, bool key);
  // The track's key frame strictly before / after `time` (100-ns); none when the chain cannot tell.
  [[nodiscard]] std::optional<int64_t> Before(EbmlSource& source, const SegmentRecord& segment,
                                              const TrackRecord& track, int64_t time);
  [[nodiscard]] std::optional<int64_t> After(EbmlSource& source, const SegmentRecord& segment, const TrackRecord& track,
                                             int64_t time);
  // The known key frame of the track at exactly `time`, for positioning there directly.
  [[nodiscard]] std::optional<ChainKey> At(const TrackRecord& track, int64_t time) const;

 private:
  bool Follows(const TrackRecord& track) const { return track_ != 0 && track_ == track.number; }
  // The key frame that the block's ReferenceFrame names, when it lies before the block.
  static std::optional<ChainKey> Previous(const SegmentRecord& segment, const TrackRecord& track, const RawBlock& block,
                                          const ChainKey& at);
  // The last key frame before `time` (`before`), or the first after it, among the track's blocks in the second
  // after `from`.
  std::optional<int64_t> Walk(EbmlSource& source, const SegmentRecord& segment, const TrackRecord& track,
                              const ChainKey& from, int64_t time, bool before) const;

  uint64_t track_ = 0;  // TrackNumber of the chain, 0 for none
  ChainKey newest_;
  std::optional<ChainKey> previous_;
};

}  // namespace qva::mkv

// Walks the Clusters of a Segment from a position and yields its blocks one by one: SimpleBlocks, and Blocks with
// what their BlockGroup says of duration and references. A Cluster of unknown size ends at the next level-1
// element; damage inside a Cluster ends the walk (what came before stays read).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mkv/read/block_lacing.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// Bytes that a block's payload is read over at once: growing them leaves them unset rather than zeroing them.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* at) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
using BlockBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// The ReferenceFrame of a master-linked track's key-frame BlockGroup: the track's previous key-frame BlockGroup
// begins `offset` bytes before this one, at `ticks` (TimecodeScale units).
struct FrameReference {
  uint64_t offset = 0;
  uint64_t ticks = 0;
};

struct RawBlock {
  // The Block or SimpleBlock element's data, or only its header part when reading headers only or when the payload
  // is left to be read into its destination.
  BlockBytes data;
  uint64_t data_position = 0, data_size = 0;  // of the whole element's data in the file
  bool payload_deferred = false;
  BlockHeader header;
  uint64_t position = 0;  // of the SimpleBlock or BlockGroup element
  uint64_t cluster_position = 0;
  uint64_t cluster_timecode = 0;
  bool simple = false;
  std::optional<uint64_t> duration_ticks;  // BlockDuration
  bool has_reference = false;              // a ReferenceBlock in its group
  std::optional<FrameReference> frame_reference;
  int64_t Ticks() const { return int64_t(cluster_timecode) + header.relative_timecode; }
  // Audio and subtitle frames are all key frames; video ones as the block's flags or group say.
  bool IsKey(BlockType kind) const {
    return kind != BlockType::kVideo || (simple ? header.keyframe() : !has_reference);
  }
};

// What the cursor reads of a block: all of it; its header only; or all of a laced block and the header of any
// other, whose single frame the caller then reads straight into its destination (ReadDeferredPayload when not).
enum class BlockRead { kWhole, kHeaderOnly, kDeferUnlaced };
// What the cursor does with a block too short for its header or too large to be one: scans pass it over; a reader
// that hands out frames is told (QVA_ERR_FILE_CORRUPT, the cursor already behind the block).
enum class Damage { kPassOver, kReport };

// Reads the rest of a block whose payload was deferred.
[[nodiscard]] int32_t ReadDeferredPayload(EbmlSource& source, RawBlock& block);

// The position of the next Cluster id after `from`, within `end` and 16 MiB; 0 when there is none.
uint64_t FindCluster(EbmlSource& source, uint64_t from, uint64_t end);

class ClusterCursor {
 public:
  // Reading goes on at `position`: a Cluster's start, or the Segment's data.
  void Reset(uint64_t position) {
    position_ = position;
    cluster_timecode_ = 0;
    cluster_position_ = 0;
    anchor_.reset();
  }
  // Reading was moved inside a Cluster, past its Timecode, to a block whose time is known: that block sets the
  // Cluster's timecode for the blocks after it.
  void Anchor(int64_t block_ticks) { anchor_ = block_ticks; }
  uint64_t position() const { return position_; }

  // The next block in file order; QVA_ERR_END_OF_STREAM at the end of the Segment or at damage, a stream error as
  // it comes. A damaged block reported has track number 0 when its header could not be read.
  [[nodiscard]] int32_t Next(EbmlSource& source, const SegmentRecord& segment, RawBlock& block,
                             BlockRead read = BlockRead::kWhole, Damage damage = Damage::kPassOver);

 private:
  [[nodiscard]] int32_t ReadBlockData(EbmlSource& source, const ElementHeader& element, RawBlock& block,
                                      BlockRead read);
  [[nodiscard]] int32_t ReadGroup(EbmlSource& source, const ElementHeader& group, RawBlock& block, BlockRead read);

  uint64_t position_ = 0;
  uint64_t cluster_timecode_ = 0;
  uint64_t cluster_position_ = 0;
  std::optional<int64_t> anchor_;
};

}  // namespace qva::mkv

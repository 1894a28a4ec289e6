// Audio lacing: frames of MPEG audio, AC-3 or AAC blocks queued per track and written several to a Block, with
// fixed, Xiph or EBML lace sizes chosen per lace by which codes the sizes shortest (Matroska block lacing). Lace
// times are counted in samples from the first block, so long runs do not drift.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "util/byte_order.h"

namespace qva::mkv {

// Lacing modes of the lace record: 0 none, 1 fixed, 2 Xiph, 3 EBML, 4 EBML with a check that every block is
// within one byte of the first one's size. The mode only decides whether frames are queued (and the check).
inline constexpr uint32_t kLaceModeNone = 0;
inline constexpr uint32_t kLaceModeCheckedEbml = 4;

enum class LacingKind : uint8_t { kFixed = 1, kXiph = 2, kEbml = 3 };
// Block flag bits of each lacing.
uint8_t LacingFlags(LacingKind kind);

struct AudioFrame {
  size_t offset = 0;
  size_t size = 0;
  uint32_t samples = 0;
  uint32_t sample_rate = 0;
};

// MPEG audio, AC-3 and AAC can be laced.
bool MkvLace_CanLace(uint16_t format_tag);

// The frames of a block: MPEG audio (from its first frame sync on) and AC-3 frames back to back, or the whole
// block as one AAC frame. -1 for a missing sync, a bad header, or a truncated or empty frame;
// QVA_ERR_LACING_AUD_TYPE_INVALID for a format tag that cannot be laced.
[[nodiscard]] int32_t SplitAudioFrames(uint16_t format_tag, uint32_t aac_sample_rate, ByteView block,
                                       std::vector<AudioFrame>* frames);

// Bytes of the Xiph lace sizes of the frames (all but the last); the EBML bound, 8 per size.
uint64_t MkvLace_XiphHeaderSize(std::span<const uint32_t> sizes);
uint64_t MkvLace_EbmlHeaderBound(std::span<const uint32_t> sizes);
// The lacing for a lace of these sizes.
LacingKind MkvLace_ChooseLacing(std::span<const uint32_t> sizes);
// The lace header after the Block's flags byte: frame count - 1, then the sizes by the lacing.
void MkvLace_WriteHeader(Bytes& out, LacingKind kind, std::span<const uint32_t> sizes);

class LaceQueue {
 public:
  LaceQueue(uint32_t mode, uint32_t frames_per_lace, uint16_t format_tag, uint32_t aac_sample_rate)
      : mode_(mode), frames_per_lace_(frames_per_lace), format_tag_(format_tag), aac_sample_rate_(aac_sample_rate) {}

  struct Lace {
    LacingKind kind = LacingKind::kFixed;
    std::vector<uint32_t> sizes;
    Bytes data;
    int64_t time = 0;         // 100-ns units
    int64_t duration_ns = 0;  // of all its frames
  };

  uint32_t mode() const { return mode_; }
  // Queues every frame of a block that starts at `time` (100-ns). A block that does not follow the queued frames
  // in time (a gap, or an overlap, of more than one frame) first closes the pending lace and restarts the clock.
  [[nodiscard]] int32_t Fill(ByteView block, int64_t time);
  // Moves a full lace when one is ready, or with `final` whatever is queued, into `lace` (whose buffers are reused);
  // false when there is none.
  bool Take(bool final, Lace& lace);
  bool has_frames() const { return !sizes_.empty(); }

 private:
  int64_t ClockAt(uint64_t samples) const;

  uint32_t mode_;
  uint32_t frames_per_lace_;
  uint16_t format_tag_;
  uint32_t aac_sample_rate_;
  std::optional<uint32_t> first_block_size_;
  Bytes bytes_;                     // queued frames
  std::vector<AudioFrame> frames_;  // of the block being queued, reused
  std::vector<uint32_t> sizes_;
  std::vector<uint32_t> samples_;
  uint32_t sample_rate_ = 0;
  int64_t clock_start_ = 0;     // 100-ns time of the clock's first sample
  uint64_t clock_samples_ = 0;  // samples taken out in laces since the clock started
  std::vector<Lace> closed_;    // laces closed early by a gap, taken first
};

}  // namespace qva::mkv

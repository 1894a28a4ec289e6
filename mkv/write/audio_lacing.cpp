/*
 * Cuts blocks of compressed audio into single frames, queues them and hands them out again as
 * laces. LaceQueue::Fill has SplitAudioFrames find a block's frames and appends their bytes, sizes
 * and sample counts to three queues that must stay in step; Take removes a lace from the front of
 * them and dates it by a clock that counts samples. After each Fill, Take has to be called until
 * it returns false. The header functions work on a lace's sizes alone and keep no state.
 */
#include "mkv/write/audio_lacing.h"

#include <algorithm>
#include <numeric>

#include "container/result_codes.h"
#include "mkv/ebml/ebml_coding.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr uint16_t kTagMpegLayer12 = 0x50;
constexpr uint16_t kTagMpegLayer3 = 0x55;
constexpr uint16_t kTagAac = 0xFF;
constexpr uint16_t kTagAc3 = 0x2000;
constexpr uint32_t kAacFrameSamples = 1024;
constexpr uint32_t kAc3FrameSamples = 1536;

// ISO/IEC 11172-3 2.4.2.3 and 13818-3: kbit/s by version (0 MPEG-1, 1 MPEG-2/2.5), layer (0 I, 1 II, 2 III).
constexpr uint16_t kMpegBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};

// ATSC A/52 table 5.18: frame size in 16-bit words by frmsizecod / 2 and fscod (48, 44.1, 32 kHz).
constexpr uint16_t kAc3FrameWords[19][3] = {
    {64, 69, 96},     {80, 87, 120},      {96, 104, 144},     {112, 121, 168},    {128, 139, 192},
    {160, 174, 240},  {192, 208, 288},    {224, 243, 336},    {256, 278, 384},    {320, 348, 480},
    {384, 417, 576},  {448, 487, 672},    {512, 557, 768},    {640, 696, 960},    {768, 835, 1152},
    {896, 975, 1344}, {1024, 1114, 1536}, {1152, 1253, 1728}, {1280, 1393, 1920},
};
constexpr uint32_t kAc3Rates[3] = {48000, 44100, 32000};

bool IsMpegSync(ByteView bytes, size_t at) {
  return at + 1 < bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0;
}

// One MPEG audio frame header at `at`; false when it does not parse.
bool ParseMpegFrame(ByteView bytes, size_t at, AudioFrame* frame) {
  if (at + 4 > bytes.size() || !IsMpegSync(bytes, at)) return false;
  const uint8_t version = (bytes[at + 1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const uint8_t layer_bits = (bytes[at + 1] >> 1) & 3;
  const uint8_t bitrate_index = bytes[at + 2] >> 4;
  const uint8_t rate_index = (bytes[at + 2] >> 2) & 3;
  const uint32_t padding = (bytes[at + 2] >> 1) & 1;
  if (version == 1 || layer_bits == 0 || rate_index == 3) return false;
  const int layer = 3 - layer_bits;  // 0 I, 1 II, 2 III
  const bool mpeg1 = version == 3;
  const uint32_t kbps = kMpegBitrates[mpeg1 ? 0 : 1][layer][bitrate_index];
  if (kbps == 0) return false;  // free format or a bad index
  // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: 44100 gives 22050 and 11025.
  const uint32_t rate = kMpeg1Rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const uint64_t bits = uint64_t{kbps} * 1000;
  if (layer == 0) {
    frame->size = (12 * bits / rate + padding) * 4;
    frame->samples = 384;
  } else if (layer == 1 || mpeg1) {
    // The header FF FB 90 00 is MPEG-1 Layer III at 128 kbit/s and 44100 Hz, so 144 * 128000 /
    // 44100 is cut to 417 bytes, or 418 with the padding bit.
    frame->size = 144 * bits / rate + padding;
    frame->samples = 1152;
  } else {
    frame->size = 72 * bits / rate + padding;
    frame->samples = 576;
  }
  frame->offset = at;
  frame->sample_rate = rate;
  return true;
}

bool ParseAc3Frame(ByteView bytes, size_t at, AudioFrame* frame) {
  if (at + 5 > bytes.size() || bytes[at] != 0x0B || bytes[at + 1] != 0x77) return false;
  const uint8_t fscod = bytes[at + 4] >> 6;
  const uint8_t frmsizecod = bytes[at + 4] & 0x3F;
  // Both limits keep the table lookup in range: three rates, and 38 codes in pairs for 19 rows.
  if (fscod == 3 || frmsizecod >= 38) return false;
  frame->offset = at;
  // Words to bytes: frmsizecod 28 at 44.1 kHz is row 14, 835 words or 1670 bytes, and code 29
  // gives 1672.
  frame->size = size_t{kAc3FrameWords[frmsizecod / 2][fscod]} * 2;
  // At 44.1 kHz the odd codes carry one more word.
  if (fscod == 1 && (frmsizecod & 1)) frame->size += 2;
  frame->samples = kAc3FrameSamples;
  frame->sample_rate = kAc3Rates[fscod];
  return true;
}

}  // namespace

uint8_t LacingFlags(LacingKind kind) {
  switch (kind) {
    case LacingKind::kFixed: return 0x04;
    case LacingKind::kXiph: return 0x02;
    case LacingKind::kEbml: return 0x06;
  }
  return 0;
}

bool MkvLace_CanLace(uint16_t format_tag) {
  return format_tag == kTagAac || format_tag == kTagMpegLayer12 || format_tag == kTagMpegLayer3 ||
         format_tag == kTagAc3;
}

// On failure the vector may still hold the frames parsed before the bad one, so the result must be
// checked first.
int32_t SplitAudioFrames(uint16_t format_tag, uint32_t aac_sample_rate, ByteView block,
                         std::vector<AudioFrame>* frames) {
  frames->clear();
  if (!MkvLace_CanLace(format_tag)) return QVA_ERR_LACING_AUD_TYPE_INVALID;
  if (format_tag == kTagAac) {
    if (block.empty() || aac_sample_rate == 0) return status::kFailure;
    frames->push_back({.offset = 0, .size = block.size(), .samples = kAacFrameSamples, .sample_rate = aac_sample_rate});
    return status::kOk;
  }
  const bool mpeg = format_tag == kTagMpegLayer12 || format_tag == kTagMpegLayer3;
  // The first frame is found by its sync; the others follow it back to back to the end of the block.
  size_t at = 0;
  while (at + 1 < block.size() && !(mpeg ? IsMpegSync(block, at) : (block[at] == 0x0B && block[at + 1] == 0x77))) ++at;
  // If no sync was found, the position is now on the last byte, where the parse fails for lack of
  // a full header. An empty block skips the loop and fails at the return.
  while (at < block.size()) {
    AudioFrame frame;
    if (!(mpeg ? ParseMpegFrame(block, at, &frame) : ParseAc3Frame(block, at, &frame))) return status::kFailure;
    // A zero size would keep the loop on the same frame for ever, and Fill copies the range
    // without checking it again.
    if (frame.size == 0 || frame.offset + frame.size > block.size()) return status::kFailure;
    frames->push_back(frame);
    at = frame.offset + frame.size;
  }
  return frames->empty() ? status::kFailure : status::kOk;
}

// Each size takes one 255 byte for every whole 255 in it, then one byte for the rest: 254 takes
// one byte, 255 two and 600 three. The reader works out the last size from the Block's length.
uint64_t MkvLace_XiphHeaderSize(std::span<const uint32_t> sizes) {
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < sizes.size(); ++i) total += sizes[i] / 255 + 1;
  return total;
}

uint64_t MkvLace_EbmlHeaderBound(std::span<const uint32_t> sizes) { return sizes.empty() ? 0 : 8 * (sizes.size() - 1); }

// Compares the shortest codes of both kinds, and a tie goes to Xiph. Sizes 400, 410, 405 need 2 +
// 1 EBML bytes (400, then +10) against 2 + 2 for Xiph, so EBML is chosen.
LacingKind MkvLace_ChooseLacing(std::span<const uint32_t> sizes) {
  if (sizes.size() < 2 || std::all_of(sizes.begin(), sizes.end(), [&](uint32_t s) { return s == sizes[0]; })) {
    return LacingKind::kFixed;
  }
  uint64_t ebml = Ebml_VintLength(sizes[0]);
  for (size_t i = 1; i + 1 < sizes.size(); ++i) {
    ebml += Ebml_SignedVintLength(int64_t{sizes[i]} - int64_t{sizes[i - 1]});
  }
  return ebml < MkvLace_XiphHeaderSize(sizes) ? LacingKind::kEbml : LacingKind::kXiph;
}

// Expects 1 to 256 sizes, as the count less one goes into a single byte. With kFixed nothing
// follows that byte.
void MkvLace_WriteHeader(Bytes& out, LacingKind kind, std::span<const uint32_t> sizes) {
  out.push_back(static_cast<uint8_t>(sizes.size() - 1));
  if (kind == LacingKind::kXiph) {
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
      uint32_t size = sizes[i];
      for (; size >= 255; size -= 255) out.push_back(255);
      // Written even when zero, since a byte below 255 ends the size: 255 becomes FF 00.
      out.push_back(static_cast<uint8_t>(size));
    }
  } else if (kind == LacingKind::kEbml) {
    // Every size takes eight bytes, which the lace size estimate does not count on.
    EbmlCodedValue coded;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
      if (i == 0)
        (void)Ebml_EncodeVint(sizes[0], &coded, 8);
      else
        (void)Ebml_EncodeSignedVint(int64_t{sizes[i]} - int64_t{sizes[i - 1]}, &coded, 8);
      EbmlWriter_WriteCoded(out, coded);
    }
  }
}

// Needs the nonzero sample_rate_ that Fill sets. Dividing the running total keeps rounding from
// adding up: at 44100 Hz two frames of 1024 samples end at 464399, while twice the rounded 232199
// would be 464398.
int64_t LaceQueue::ClockAt(uint64_t samples) const {
  return clock_start_ + static_cast<int64_t>(samples * 10'000'000 / sample_rate_);
}

int32_t LaceQueue::Fill(ByteView block, int64_t time) {
  if (frames_per_lace_ == 0) return status::kBadArgument;
  if (mode_ == kLaceModeCheckedEbml) {
    // The first size stays the reference for the queue's life, so sizes cannot creep away a byte
    // at a time.
    if (!first_block_size_) first_block_size_ = static_cast<uint32_t>(block.size());
    const int64_t difference = int64_t(block.size()) - int64_t(*first_block_size_);
    if (difference > 1 || difference < -1) return status::kFailure;
  }
  std::vector<AudioFrame>& frames = frames_;
  // Splitting comes before any queueing, so a block with a bad frame adds none of its frames.
  if (const int32_t result = SplitAudioFrames(format_tag_, aac_sample_rate_, block, &frames); result != status::kOk) {
    return result;
  }
  if (sample_rate_ == 0) {
    sample_rate_ = frames[0].sample_rate;
    clock_start_ = time;
  } else {
    // Frames still queued are not in clock_samples_ yet; adding them gives the time at which this
    // block should start.
    const uint64_t queued = std::accumulate(samples_.begin(), samples_.end(), uint64_t{0});
    const int64_t expected = ClockAt(clock_samples_ + queued);
    // One frame of slack takes up the rounding of block times to milliseconds in WriteNextBlock:
    // 1152 samples at 48000 Hz allow 240000, or 24 ms.
    const int64_t frame_time = int64_t{frames[0].samples} * 10'000'000 / sample_rate_;
    if (time - expected > frame_time || expected - time > frame_time || frames[0].sample_rate != sample_rate_) {
      // Has to come before the clock changes, because Take dates the lace with the old rate and
      // start. One call empties the queue as long as full laces were taken after the previous
      // Fill, as AddLacedBlocks does.
      if (Lace lace; Take(true, lace)) closed_.push_back(std::move(lace));
      sample_rate_ = frames[0].sample_rate;
      clock_start_ = time;
      clock_samples_ = 0;
    }
  }
  for (const AudioFrame& frame : frames) {
    bytes_.insert(bytes_.end(), block.begin() + static_cast<std::ptrdiff_t>(frame.offset),
                  block.begin() + static_cast<std::ptrdiff_t>(frame.offset + frame.size));
    sizes_.push_back(static_cast<uint32_t>(frame.size));
    samples_.push_back(frame.samples);
  }
  return status::kOk;
}

bool LaceQueue::Take(bool final, Lace& lace) {
  if (!closed_.empty()) {
    lace = std::move(closed_.front());
    closed_.erase(closed_.begin());
    return true;
  }
  if (sizes_.empty() || (!final && sizes_.size() < frames_per_lace_)) return false;
  const size_t count = std::min<size_t>(sizes_.size(), frames_per_lace_);
  lace.sizes.assign(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(count));
  lace.kind = MkvLace_ChooseLacing(lace.sizes);
  const size_t byte_count = std::accumulate(lace.sizes.begin(), lace.sizes.end(), size_t{0});
  lace.data.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(byte_count));
  const uint64_t samples =
      std::accumulate(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count), uint64_t{0});
  // Read before clock_samples_ moves on, which makes it the time of the lace's first frame.
  lace.time = ClockAt(clock_samples_);
  lace.duration_ns = static_cast<int64_t>(samples * 1'000'000'000 / sample_rate_);
  clock_samples_ += samples;
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(byte_count));
  sizes_.erase(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(count));
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count));
  return true;
}

}  // namespace qva::mkv

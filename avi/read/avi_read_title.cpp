/*
 * Converts between a stream's ticks and 100-ns times, and finds, lists and clears a title's
 * streams. ByteTimed decides the tick unit, and TicksOf and TickRate both follow it, so the
 * conversions built on them agree. Lookups hand out pointers into the title's own storage, which
 * clearing or growing the stream lists invalidates.
 */
#include "avi/read/avi_read_title.h"

#include <algorithm>

#include "avi/avi_stream_format.h"

namespace qva::avi {
namespace {

__extension__ using Wide = unsigned __int128;

constexpr uint64_t kTicksPerSecond = 10'000'000;

// a × b / c without overflow; 0 for a zero divisor, saturated at the largest time.
int64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  // The product of two 64-bit values fits in 128 bits; the division then rounds down.
  const Wide value = Wide(a) * b / c;
  return value > Wide(INT64_MAX) ? INT64_MAX : int64_t(value);
}

}  // namespace

bool AviStream::ByteTimed() const {
  return kind == BlockType::kAudio && strh.sample_size != 0 && !AviStreamFormat_IsFrameWiseMpegAudio(wave);
}

uint64_t AviStream::TicksOf(uint32_t size) const {
  if (kind != BlockType::kAudio) return 1;
  if (!ByteTimed()) return size > 0 ? 1 : 0;
  return size;
}

uint64_t AviStream::TickRate() const {
  return ByteTimed() ? uint64_t(strh.rate) * strh.sample_size : uint64_t(strh.rate);
}

int64_t AviStream::TimeOfTicks(uint64_t ticks) const {
  // At scale 1001 and rate 30000, 30 ticks give 30 × 1001 × 10,000,000 / 30000 = 10,010,000. A
  // zero rate gives 0.
  return MulDiv(ticks, uint64_t(strh.scale) * kTicksPerSecond, TickRate());
}

int64_t AviStream::DurationOf(uint32_t size) const { return TimeOfTicks(TicksOf(size)); }

uint64_t AviStream::FramesIn(int64_t time) const {
  const int64_t frame = FrameDuration();
  return frame <= 0 || time <= 0 ? 0 : uint64_t(time / frame);
}

uint64_t AviStream::TicksAt(int64_t time) const {
  if (time <= 0) return 0;
  // Both directions round down, so a round trip can lose a tick: at 30000/1001, tick 1 starts at
  // 333,666, which maps back to 0.
  return uint64_t(MulDiv(uint64_t(time), TickRate(), uint64_t(strh.scale) * kTicksPerSecond));
}

// Keeps `menu_media`, `positions` and `selected`, which outlive a change of streams.
void AviTitle::ClearStreams() {
  avih = {};
  video.reset();
  audio.clear();
  subtitles.clear();
  video_seen = audio_seen = subtitle_seen = 0;
  segments.clear();
  has_idx1 = has_odml = false;
  idx1_position = 0;
  index_loaded = index_complete = index_from_file = odml_used = false;
  indexed_end = 0;
  sync_points.clear();
  resume = 0;
  walk_segment = 0;
}

AviStream* AviTitle::Find(BlockType kind, int32_t index) {
  if (index < 0) return nullptr;
  switch (kind) {
    case BlockType::kVideo: return index == 0 && video ? &*video : nullptr;
    case BlockType::kAudio: return size_t(index) < audio.size() ? &audio[size_t(index)] : nullptr;
    case BlockType::kSubtitle: return size_t(index) < subtitles.size() ? &subtitles[size_t(index)] : nullptr;
    default: return nullptr;
  }
}

AviStream* AviTitle::FindByNumber(BlockType kind, uint32_t number) {
  if (kind == BlockType::kVideo) return video && video->number == number ? &*video : nullptr;
  auto& list = kind == BlockType::kAudio ? audio : subtitles;
  // `list` falls back to subtitles for other kinds, so they must be turned away before the search.
  if (kind != BlockType::kAudio && kind != BlockType::kSubtitle) return nullptr;
  const auto found = std::find_if(list.begin(), list.end(), [&](const AviStream& s) { return s.number == number; });
  return found == list.end() ? nullptr : &*found;
}

std::vector<AviStream*> AviTitle::All() {
  std::vector<AviStream*> all;
  if (video) all.push_back(&*video);
  for (auto& s : audio) all.push_back(&s);
  for (auto& s : subtitles) all.push_back(&s);
  return all;
}

uint32_t AviTitle::SegmentOf(uint64_t position) const {
  uint32_t segment = 0;
  // The last match wins, which relies on segments in ascending file order; a position before
  // segment 1 gives 0.
  for (uint32_t i = 1; i < segments.size(); ++i)
    if (position >= segments[i].riff_position) segment = i;
  return segment;
}

}  // namespace qva::avi

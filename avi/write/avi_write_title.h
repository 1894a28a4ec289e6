// The streams of the title (or menu-media section) being written, the counters that its header reports, its idx1
// entries, and the header bytes built from them. The header is written before the first block and again, with
// final counts, at the end; both forms have the same size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "avi/avi_records.h"
#include "avi/avi_stream_format.h"
#include "container/module_interface.h"
#include "container/stream_formats.h"

namespace qva::avi {

inline constexpr uint32_t kMaxVideoStreams = 1;
inline constexpr uint32_t kMaxAudioStreams = 8;
inline constexpr uint32_t kMaxSubtitleStreams = 8;

struct AviWriteStream {
  BlockType kind = BlockType::kVideo;
  uint32_t number = 0;  // order of AddStream over all kinds; also the order of the 'strl' lists
  AviStreamHeader strh;
  BitmapInfoHeader picture;  // video and subtitle streams
  WaveFormatEx wave;         // audio streams
  bool frame_wise = false;   // audio timed per chunk: 'strh' length counts chunks
};

// The index flags of a chunk: audio and subtitle chunks are all sync points, so that a player can seek on them;
// only video carries the caller's key-frame flag.
inline uint32_t IndexFlags(const AviWriteStream& stream, uint32_t block_flags) {
  return stream.kind == BlockType::kVideo ? block_flags : block_flags | kIdx1KeyFrame;
}

class AviWriteTitle {
 public:
  // Adds a stream of an audio, video or subtitle format record; -1 beyond the limits of its kind, -2 for a record
  // that AVI cannot carry. `index` receives the index within the kind.
  [[nodiscard]] int32_t AddStream(BlockType kind, const void* format, int32_t* index);
  AviWriteStream* Find(BlockType kind, int32_t index);
  const AviWriteStream* Find(BlockType kind, int32_t index) const {
    return const_cast<AviWriteTitle*>(this)->Find(kind, index);
  }
  size_t CountOf(BlockType kind) const;
  const std::vector<AviWriteStream>& streams() const { return streams_; }
  std::vector<AviWriteStream>& streams() { return streams_; }

  // Keeps the name record of stream `index` of a kind, for a stream added already or later; false for an index
  // beyond the kind's limit.
  bool SetName(BlockType kind, int32_t index, const StreamNameProp& name);
  // The name record kept for a stream (zero when none was set).
  const StreamNameProp& NameOf(const AviWriteStream& stream) const;

  // Counts one written chunk of `stream` into the 'strh' lengths, the frame count and the buffer sizes.
  void CountChunk(AviWriteStream& stream, uint32_t size);
  uint32_t total_frames() const { return total_frames_; }

  // The complete header: `riff_code` ('RIFF' or 'MRIF') with `riff_size` and 'AVI ', LIST 'hdrl' (avih, one
  // 'strl' per stream in number order, each with `index_chunks[number]` when given, 'odml'), then `info`.
  Bytes BuildHeader(uint32_t riff_code, uint32_t riff_size, std::span<const Bytes> index_chunks, ByteView info) const;

  uint64_t riff_start = 0;    // position of the title's first RIFF (or the section's MRIF)
  uint64_t movi_start = 0;    // position of the current 'LIST' 'movi' header
  uint64_t movi_payload = 0;  // bytes of chunks in the current movi list, headers and pad bytes included
  std::vector<Idx1Entry> idx1;

 private:
  AviMainHeader MainHeader() const;

  std::vector<AviWriteStream> streams_;
  std::array<std::vector<uint32_t>, 3> numbers_by_kind_;  // audio, video, subtitle: stream numbers
  // The only copy of the names: by kind and index within it, so that a name may come before its stream.
  std::array<std::array<StreamNameProp, kMaxAudioStreams>, 3> names_{};
  uint32_t total_frames_ = 0;
  uint32_t suggested_buffer_size_ = 0;
};

}  // namespace qva::avi

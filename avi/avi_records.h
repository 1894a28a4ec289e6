// The fixed records of an AVI header as published (AVIMAINHEADER, AVISTREAMHEADER, BITMAPINFOHEADER, WAVEFORMATEX,
// an idx1 entry), with their sizes and their little-endian byte forms. Records are serialised field by field;
// nothing here casts bytes to a struct.
#pragma once

#include <cstdint>
#include <optional>

#include "container/bitmap_info_header.h"
#include "util/byte_order.h"

namespace qva::avi {

inline constexpr uint32_t kChunkHeaderSize = 8;  // code, size
inline constexpr uint32_t kListHeaderSize = 12;  // code, size, list type
inline constexpr uint32_t kAvihSize = 56;        // data bytes of 'avih'
inline constexpr uint32_t kStrhSize = 56;        // data bytes of 'strh'
inline constexpr uint32_t kBitmapInfoSize = 40;  // data bytes of a video or subtitle 'strf'
inline constexpr uint32_t kWaveFormatSize = 18;  // WAVEFORMATEX without its extra bytes
inline constexpr uint32_t kMaxAudioExtra = 256;  // extra bytes after a WAVEFORMATEX
inline constexpr uint32_t kIdx1EntrySize = 16;
inline constexpr uint32_t kOdmlListSize = 260;    // size field of LIST 'odml'
inline constexpr uint32_t kDmlhSize = 248;        // size field of 'dmlh'
inline constexpr uint32_t kMoviAlignment = 2048;  // every movi list starts on a multiple of this

// 'avih' flags: has index, interleaved.
inline constexpr uint32_t kAvihFlags = 0x110;
// idx1 flag of a key frame (AVIIF_KEYFRAME), equal to the block flag of a sync point.
inline constexpr uint32_t kIdx1KeyFrame = 0x10;

constexpr uint64_t EvenUp(uint64_t size) { return size + (size & 1); }

struct AviMainHeader {
  uint32_t micro_sec_per_frame = 0;
  uint32_t max_bytes_per_sec = 0;
  uint32_t padding_granularity = 0;
  uint32_t flags = 0;
  uint32_t total_frames = 0;
  uint32_t initial_frames = 0;
  uint32_t streams = 0;
  uint32_t suggested_buffer_size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct AviStreamHeader {
  uint32_t type = 0;     // 'vids' or 'auds'
  uint32_t handler = 0;  // four-character code
  uint32_t flags = 0;
  uint16_t priority = 0;
  uint16_t language = 0;
  uint32_t initial_frames = 0;
  uint32_t scale = 0;  // one tick lasts scale / rate seconds
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;  // in ticks
  uint32_t suggested_buffer_size = 0;
  uint32_t quality = 0;
  uint32_t sample_size = 0;  // 0: one chunk per tick
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

// The layer's BITMAPINFOHEADER record, shared with the Matroska writer.
using BitmapInfoHeader = ::BitmapInfoHeader;

struct WaveFormatEx {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  Bytes extra;  // at most kMaxAudioExtra bytes; its size is the record's cbSize
};

struct Idx1Entry {
  uint32_t chunk_id = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;  // from the 'movi' list type
  uint32_t size = 0;
};

// Byte forms (data only, without chunk headers).
void AppendAvih(Bytes& out, const AviMainHeader& header);
void AppendStrh(Bytes& out, const AviStreamHeader& header);
void AppendBitmapInfo(Bytes& out, const BitmapInfoHeader& header);
void AppendWaveFormat(Bytes& out, const WaveFormatEx& format);  // 18 bytes and the extra bytes
void AppendIdx1Entry(Bytes& out, const Idx1Entry& entry);

// Chunk and list headers.
void AppendChunkHeader(Bytes& out, uint32_t code, uint32_t size);
void AppendListHeader(Bytes& out, uint32_t code, uint32_t size, uint32_t list_type);
// A pad byte when `size` is odd.
void AppendPad(Bytes& out, uint64_t size);

// The records read back; empty when the bytes are too few (the WAVEFORMATEX also when cbSize overruns them).
std::optional<AviMainHeader> ParseAvih(ByteView data);
std::optional<AviStreamHeader> ParseStrh(ByteView data);
std::optional<BitmapInfoHeader> ParseBitmapInfo(ByteView data);
std::optional<WaveFormatEx> ParseWaveFormat(ByteView data);

}  // namespace qva::avi

/*
 * Turns AVI header records into bytes at the end of a caller's buffer and reads the same records
 * back from a byte view. The record functions write chunk data alone, so a caller puts
 * AppendChunkHeader or AppendListHeader before the data and AppendPad after it. The parsers check
 * the length first and then load from fixed offsets, without looking at any chunk header. The
 * write order on one side and the offsets on the other describe the same layout, so a change to
 * one needs the same change in the other.
 */
#include "avi/avi_records.h"

namespace qva::avi {

// Ten fields and four reserved zero words make 14 * 4 = 56 bytes, which is kAvihSize. ParseAvih
// needs the reserved words to be present but does not return them.
void AppendAvih(Bytes& out, const AviMainHeader& h) {
  for (const uint32_t word :
       {h.micro_sec_per_frame, h.max_bytes_per_sec, h.padding_granularity, h.flags, h.total_frames, h.initial_frames,
        h.streams, h.suggested_buffer_size, h.width, h.height, 0u, 0u, 0u, 0u})
    AppendLe<uint32_t>(out, word);
}

// The widths have to add up to kStrhSize: three 32-bit words (12), two 16-bit values (4), eight
// words (32) and four 16-bit edges (8) make 56.
void AppendStrh(Bytes& out, const AviStreamHeader& h) {
  AppendLe<uint32_t>(out, h.type);
  AppendLe<uint32_t>(out, h.handler);
  AppendLe<uint32_t>(out, h.flags);
  AppendLe<uint16_t>(out, h.priority);
  AppendLe<uint16_t>(out, h.language);
  for (const uint32_t word :
       {h.initial_frames, h.scale, h.rate, h.start, h.length, h.suggested_buffer_size, h.quality, h.sample_size})
    AppendLe<uint32_t>(out, word);
  for (const uint16_t edge : {h.left, h.top, h.right, h.bottom}) AppendLe<uint16_t>(out, edge);
}

void AppendBitmapInfo(Bytes& out, const BitmapInfoHeader& h) { Append(out, SerializeBitmapInfoHeader(h)); }

void AppendWaveFormat(Bytes& out, const WaveFormatEx& f) {
  AppendLe<uint16_t>(out, f.format_tag);
  AppendLe<uint16_t>(out, f.channels);
  AppendLe<uint32_t>(out, f.samples_per_sec);
  AppendLe<uint32_t>(out, f.avg_bytes_per_sec);
  AppendLe<uint16_t>(out, f.block_align);
  AppendLe<uint16_t>(out, f.bits_per_sample);
  // The record's cbSize field. The count fits 16 bits as long as `extra` keeps to its limit of
  // kMaxAudioExtra (256) bytes.
  AppendLe<uint16_t>(out, static_cast<uint16_t>(f.extra.size()));
  Append(out, f.extra);
}

void AppendIdx1Entry(Bytes& out, const Idx1Entry& e) {
  for (const uint32_t word : {e.chunk_id, e.flags, e.offset, e.size}) AppendLe<uint32_t>(out, word);
}

// In RIFF the size counts the data alone, without these 8 header bytes and without a pad byte.
void AppendChunkHeader(Bytes& out, uint32_t code, uint32_t size) {
  AppendLe<uint32_t>(out, code);
  AppendLe<uint32_t>(out, size);
}

// Here `size` has to include the 4 bytes of the list type: children of 100 bytes in all need a
// size of 104.
void AppendListHeader(Bytes& out, uint32_t code, uint32_t size, uint32_t list_type) {
  AppendChunkHeader(out, code, size);
  AppendLe<uint32_t>(out, list_type);
}

void AppendPad(Bytes& out, uint64_t size) {
  // RIFF chunks start at even offsets. Five data bytes keep a size field of 5 but take up 6 bytes,
  // and a reader skips the sixth.
  if (size & 1) out.push_back(0);
}

std::optional<AviMainHeader> ParseAvih(ByteView d) {
  if (d.size() < kAvihSize) return std::nullopt;
  const auto word = [&](size_t i) { return LoadLe<uint32_t>(d.data() + 4 * i); };
  return AviMainHeader{.micro_sec_per_frame = word(0),
                       .max_bytes_per_sec = word(1),
                       .padding_granularity = word(2),
                       .flags = word(3),
                       .total_frames = word(4),
                       .initial_frames = word(5),
                       .streams = word(6),
                       .suggested_buffer_size = word(7),
                       .width = word(8),
                       .height = word(9)};
}

// Data longer than 56 bytes is accepted and its tail ignored. The two 16-bit values at 12 and 14
// share one word, so the 32-bit fields go on at 16.
std::optional<AviStreamHeader> ParseStrh(ByteView d) {
  if (d.size() < kStrhSize) return std::nullopt;
  const uint8_t* p = d.data();
  const auto u32 = [&](size_t at) { return LoadLe<uint32_t>(p + at); };
  const auto u16 = [&](size_t at) { return LoadLe<uint16_t>(p + at); };
  return AviStreamHeader{.type = u32(0),
                         .handler = u32(4),
                         .flags = u32(8),
                         .priority = u16(12),
                         .language = u16(14),
                         .initial_frames = u32(16),
                         .scale = u32(20),
                         .rate = u32(24),
                         .start = u32(28),
                         .length = u32(32),
                         .suggested_buffer_size = u32(36),
                         .quality = u32(40),
                         .sample_size = u32(44),
                         .left = u16(48),
                         .top = u16(50),
                         .right = u16(52),
                         .bottom = u16(54)};
}

std::optional<BitmapInfoHeader> ParseBitmapInfo(ByteView d) {
  // A longer 'strf' passes too, since codec data may follow the 40 bytes. The stored `size` field
  // is returned as read and not compared with the data length.
  if (d.size() < kBitmapInfoSize) return std::nullopt;
  const uint8_t* p = d.data();
  return BitmapInfoHeader{.size = LoadLe<uint32_t>(p),
                          .width = LoadLe<int32_t>(p + 4),
                          .height = LoadLe<int32_t>(p + 8),
                          .planes = LoadLe<uint16_t>(p + 12),
                          .bit_count = LoadLe<uint16_t>(p + 14),
                          .compression = LoadLe<uint32_t>(p + 16),
                          .size_image = LoadLe<uint32_t>(p + 20),
                          .x_pels_per_meter = LoadLe<int32_t>(p + 24),
                          .y_pels_per_meter = LoadLe<int32_t>(p + 28),
                          .clr_used = LoadLe<uint32_t>(p + 32),
                          .clr_important = LoadLe<uint32_t>(p + 36)};
}

std::optional<WaveFormatEx> ParseWaveFormat(ByteView d) {
  // A plain WAVEFORMAT (16 bytes) has no cbSize.
  if (d.size() < kWaveFormatSize - 2) return std::nullopt;
  const uint8_t* p = d.data();
  WaveFormatEx f{.format_tag = LoadLe<uint16_t>(p),
                 .channels = LoadLe<uint16_t>(p + 2),
                 .samples_per_sec = LoadLe<uint32_t>(p + 4),
                 .avg_bytes_per_sec = LoadLe<uint32_t>(p + 8),
                 .block_align = LoadLe<uint16_t>(p + 12),
                 .bits_per_sample = LoadLe<uint16_t>(p + 14)};
  // With 16 or 17 bytes there is no complete cbSize, so `extra` stays empty and the format is
  // still returned.
  if (d.size() >= kWaveFormatSize) {
    const size_t extra = LoadLe<uint16_t>(p + 16);
    // The enclosing check keeps this subtraction from wrapping. Data of 20 bytes has room for 2
    // extra bytes: a cbSize of 2 passes and 3 is refused. Bytes after the extra ones are ignored.
    if (extra > d.size() - kWaveFormatSize) return std::nullopt;
    f.extra.assign(p + kWaveFormatSize, p + kWaveFormatSize + extra);
  }
  return f;
}

}  // namespace qva::avi

/*
 * Maps stream-format records to AVI stream headers for writing and maps stored headers back for
 * reading, and also builds chunk ids, stream names and list sizes. Audio turns on one decision,
 * whether a tick is a frame or a byte; AviStreamFormat_IsFrameWiseAudio makes it, and both the
 * 'strh' and the 'strf' builder ask it so that the two headers agree. Video and subtitles share
 * templates, because their records use the same field names. No function keeps state, so calls may
 * come in any order.
 */
#include "avi/avi_stream_format.h"

#include <algorithm>
#include <array>

#include "avi/avi_fourcc_table.h"

namespace qva::avi {
namespace {

// The largest AAC frame is 6144 bits per channel (ISO/IEC 14496-3 4.5.3.2).
constexpr uint32_t kAacMaxFrameBytesPerChannel = 768;
// Becomes the 'strh' scale of AAC: at 48000 Hz a tick lasts 1024 / 48000 s, about 21.3 ms.
constexpr uint32_t kAacSamplesPerFrame = 1024;

// Works for any record with these field names. The frame rectangle has 16-bit edges, so sizes are
// cut to 16 bits here, while the 'strf' holds them in 32 bits. Length, buffer size and the other
// unnamed fields stay 0.
template <typename Format>
AviStreamHeader PictureStrh(const Format& format) {
  return AviStreamHeader{.type = fourcc::kVids,
                         .handler = format.handler,
                         .scale = format.scale,
                         .rate = format.rate,
                         .right = static_cast<uint16_t>(format.width),
                         .bottom = static_cast<uint16_t>(format.height)};
}

template <typename Format>
BitmapInfoHeader PictureBitmapInfo(const Format& format) {
  return BitmapInfoHeader{.width = static_cast<int32_t>(format.width),
                          .height = static_cast<int32_t>(format.height),
                          .bit_count = format.bit_count,
                          .compression = format.compression,
                          .size_image = format.image_size};
}

// The code's characters up to its first zero unit, low bytes only.
std::string CodeText(const char16_t (&code)[4]) {
  std::string text;
  // The array needs no terminator: four non-zero units give four characters.
  for (const char16_t unit : code) {
    if (unit == 0) break;
    text.push_back(static_cast<char>(unit & 0xFF));
  }
  return text;
}

// A block align that is the samples per frame of MPEG audio: 1152 (Layer II and III), 576 (Layer III at the
// MPEG-2 rates) or 384 (Layer I at the MPEG-2.5 rates).
bool IsSamplesPerFrame(uint16_t block_align, uint32_t sample_rate) {
  // The rate is tested because a block align may also be a frame size in bytes. A Layer II frame
  // of 192 kbit/s at 48000 Hz has 144 * 192000 / 48000 = 576 bytes, so 576 counts as samples only
  // below 32000 Hz: it passes at 24000 Hz and fails at 48000 Hz.
  return block_align == 1152 || (block_align == 576 && sample_rate < 32000) ||
         (block_align == 384 && sample_rate < 16000);
}

}  // namespace

bool AviStreamFormat_IsFrameWiseAudio(const AudioStreamFormat& f) {
  if (f.format_tag == kTagAac || f.format_tag == kTagMp3) return true;
  return IsSamplesPerFrame(f.block_align, f.sample_rate);
}

// Unlike the check above, an MP3 tag alone is not enough here, since a stored MP3 stream may also
// be timed by bytes. The block align written by AviStreamFormat_WaveFormatFromAudioInfo satisfies
// this test for MP3: 1152 at 44100 Hz, 576 at 24000 Hz.
bool AviStreamFormat_IsFrameWiseMpegAudio(const WaveFormatEx& wave) {
  return (wave.format_tag == kTagMpegAudio || wave.format_tag == kTagMp3) &&
         IsSamplesPerFrame(wave.block_align, wave.samples_per_sec);
}

uint32_t AviStreamFormat_SamplesPerFrame(const AudioStreamFormat& f) {
  if (f.format_tag == kTagAac) return kAacSamplesPerFrame;
  // MPEG-1 Layer III has 1152 samples per frame, MPEG-2 and 2.5 (below 32 kHz) 576 (ISO/IEC 13818-3 2.4.2.3).
  if (f.format_tag == kTagMp3) return f.sample_rate < 32000 ? 576 : 1152;
  // Holds samples only if AviStreamFormat_IsFrameWiseAudio accepted the stream; for other audio
  // the block align has a different meaning, so ask that function first.
  return f.block_align;
}

AviStreamHeader AviStreamFormat_VideoStrhFromVideoInfo(const VideoStreamFormat& format) { return PictureStrh(format); }
AviStreamHeader AviStreamFormat_VideoStrhFromVideoInfo(const SubtitleStreamFormat& format) {
  return PictureStrh(format);
}

// Video does not use PictureBitmapInfo, which leaves the pixels-per-metre fields at their
// defaults; AviStreamFormat_VideoInfoFromHeaders takes the display size from those fields.
BitmapInfoHeader AviStreamFormat_VideoBitmapInfo(const VideoStreamFormat& format) {
  BitmapInfoHeader header;
  BitmapInfoHeader_FromVideoFormat(&format, &header);
  return header;
}

BitmapInfoHeader AviStreamFormat_SubtitleBitmapInfo(const SubtitleStreamFormat& format) {
  return PictureBitmapInfo(format);
}

// A tick lasts scale / rate seconds. MP3 at 44100 Hz gets 1152 / 44100, about 26.1 ms per chunk.
// Byte-timed audio at 16000 bytes per second gets 1 / 16000, so 32000 bytes last 2 s. The sample
// size has to match the choice: 0 for a chunk per tick, 1 for a byte per tick.
AviStreamHeader AviStreamFormat_AudioStrhFromAudioInfo(const AudioStreamFormat& f) {
  AviStreamHeader header{.type = fourcc::kAuds, .initial_frames = 1};
  if (AviStreamFormat_IsFrameWiseAudio(f)) {
    header.scale = AviStreamFormat_SamplesPerFrame(f);
    header.rate = f.sample_rate;
    header.sample_size = 0;
  } else {
    header.scale = 1;
    header.rate = f.bytes_per_second;
    header.sample_size = 1;
  }
  return header;
}

std::optional<WaveFormatEx> AviStreamFormat_WaveFormatFromAudioInfo(const AudioStreamFormat& f) {
  if (f.extra_size > kMaxAudioExtra) return std::nullopt;
  // The block align starts at 1, in step with the one-byte ticks of byte-timed audio; the incoming
  // block align is not copied here.
  WaveFormatEx wave{.format_tag = f.format_tag,
                    .channels = f.channels,
                    .samples_per_sec = f.sample_rate,
                    .avg_bytes_per_sec = f.bytes_per_second,
                    .block_align = 1,
                    .bits_per_sample = f.bits_per_sample,
                    .extra = Bytes(f.extra, f.extra + f.extra_size)};
  // AAC has to be tested first, because it is frame-wise too and would otherwise get 1024. Its
  // block align is an upper bound in bytes instead: 768 * 2 = 1536 for stereo. The clamp takes
  // effect from 86 channels on, where 66048 no longer fits 16 bits.
  if (f.format_tag == kTagAac) {
    wave.block_align = static_cast<uint16_t>(std::min<uint32_t>(kAacMaxFrameBytesPerChannel * f.channels, 0xFFFF));
  } else if (AviStreamFormat_IsFrameWiseAudio(f)) {
    wave.block_align = static_cast<uint16_t>(AviStreamFormat_SamplesPerFrame(f));
  }
  return wave;
}

// The picture size comes from the 'strf', not from the 16-bit rectangle of the 'strh'. The
// pixels-per-metre fields are read as display width and height, and `interlaced` is set to 0
// because neither header supplies it.
VideoStreamFormat AviStreamFormat_VideoInfoFromHeaders(const AviStreamHeader& strh, const BitmapInfoHeader& strf) {
  return VideoStreamFormat{.rate = strh.rate,
                           .scale = strh.scale,
                           .width = static_cast<uint32_t>(strf.width),
                           .height = static_cast<uint32_t>(strf.height),
                           .bit_count = strf.bit_count,
                           .handler = strh.handler,
                           .compression = strf.compression,
                           .image_size = strf.size_image,
                           .interlaced = 0,
                           .display_width = static_cast<uint32_t>(strf.x_pels_per_meter),
                           .display_height = static_cast<uint32_t>(strf.y_pels_per_meter)};
}

SubtitleStreamFormat AviStreamFormat_SubtitleInfoFromHeaders(const AviStreamHeader& strh,
                                                             const BitmapInfoHeader& strf) {
  return SubtitleStreamFormat{.rate = strh.rate,
                              .scale = strh.scale,
                              .width = static_cast<uint32_t>(strf.width),
                              .height = static_cast<uint32_t>(strf.height),
                              .bit_count = strf.bit_count,
                              .handler = strh.handler,
                              .compression = strf.compression,
                              .image_size = strf.size_image};
}

AudioStreamFormat AviStreamFormat_AudioInfoFromHeaders(const AviStreamHeader& /*strh*/, const WaveFormatEx& strf) {
  AudioStreamFormat format{.format_tag = strf.format_tag,
                           .channels = strf.channels,
                           .sample_rate = strf.samples_per_sec,
                           .bytes_per_second = strf.avg_bytes_per_sec,
                           .block_align = strf.block_align,
                           .bits_per_sample = strf.bits_per_sample};
  // The extra bytes are copied whole or not at all: 300 bytes are dropped, not cut to 256, since
  // part of a decoder configuration would be of no use.
  if (!strf.extra.empty() && strf.extra.size() <= kMaxAudioExtra) {
    format.extra_size = static_cast<uint16_t>(strf.extra.size());
    std::copy(strf.extra.begin(), strf.extra.end(), format.extra);
  }
  return format;
}

std::optional<uint32_t> AviStreamFormat_MakeChunkId(BlockType kind, uint32_t number, bool order_flag) {
  const char* type = nullptr;
  switch (kind) {
    case BlockType::kVideo: type = "dc"; break;
    case BlockType::kAudio: type = "wb"; break;
    case BlockType::kSubtitle: type = "sb"; break;
    default: return std::nullopt;
  }
  // Two digits hold 0 to 99, so ids are distinct only for stream numbers in that range: 7 gives
  // "07", and 107 would give "07" as well.
  const char digits[2] = {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
  // Audio stream 1 becomes '01wb', or 'wb01' with the order flag.
  const std::array<char, 4> id = order_flag ? std::array{type[0], type[1], digits[0], digits[1]}
                                            : std::array{digits[0], digits[1], type[0], type[1]};
  return FourCc(std::string_view(id.data(), id.size()));
}

// The digits follow the same two-digit rule as the data chunk ids: stream 0 gives 'ix00', the
// value of fourcc::kIx00, and stream 3 gives 'ix03'.
uint32_t AviStreamFormat_IndexChunkId(uint32_t number) {
  const char id[4] = {'i', 'x', static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
  return FourCc(std::string_view(id, 4));
}

// An audio stream with the codes "eng", "US" and "5" gives "Audio - eng-US;05". Without a language
// the text ends after the kind and its space, even if the other two codes are set.
std::string BuildStrnName(const StreamNameProp& name, BlockType kind) {
  std::string text = kind == BlockType::kVideo ? "Video " : kind == BlockType::kAudio ? "Audio " : "Subtitle ";
  const std::string language = CodeText(name.language);
  if (language.empty()) return text;
  text += "- " + language;
  if (const std::string second = CodeText(name.code2); !second.empty()) text += "-" + second;
  if (const std::string third = CodeText(name.code3); !third.empty()) {
    std::string shown;
    if (kind == BlockType::kVideo) {
      shown = third;
    } else {
      // Reading stops at the first character that is not a digit, so "5a" shows as "05" and text
      // without leading digits as "00".
      int number = 0;
      for (const char c : third) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
      }
      // At most four digits, so at most 9999.
      shown = (number < 10 ? "0" : "") + std::to_string(number);
    }
    // The cut applies to numbers as well: "1234" is shown as "123".
    text += ";" + shown.substr(0, 3);
  }
  return text;
}

// The 8 header bytes of the LIST itself are not counted, but pad bytes inside it are. Video with
// the name "Video " and no index gives 4 + 64 + 48 + 14 = 130. For audio with 5 extra bytes the
// 'strf' takes 8 + 24 = 32, because 18 + 5 = 23 is padded to 24.
uint32_t AviStreamFormat_StrlSize(BlockType kind, uint32_t audio_extra, size_t strn_length, uint32_t index_room) {
  const uint64_t strf = kind == BlockType::kAudio ? kChunkHeaderSize + EvenUp(kWaveFormatSize + audio_extra)
                                                  : kChunkHeaderSize + kBitmapInfoSize;
  return static_cast<uint32_t>(4 + kChunkHeaderSize + kStrhSize + strf + kChunkHeaderSize + EvenUp(strn_length) +
                               index_room);
}

}  // namespace qva::avi

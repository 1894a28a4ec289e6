// Audio set-up: the AudioStreamFormat (a format tag with a wave-format body and its extra bytes), the AAC decoder
// configuration and the frame duration.
#include <algorithm>
#include <vector>

#include "mux/engine.h"
#include "mux/stream_headers.h"

namespace qva::mux {
namespace {

// MuxSetupAudioStream treats a tag of 0 as "no format found", so each set-up function stores one
// of these tags only after its header checks have passed.
constexpr uint16_t kTagMp3 = 0x55, kTagMpeg = 0x50, kTagAac = 0xFF, kTagAc3 = 0x2000, kTagEac3 = 0x27, kTagDts = 0x2001;

// ISO/IEC 14496-3 Table 1.18.
constexpr uint32_t kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                  22050, 16000, 12000, 11025, 8000,  7350};

// ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 2.4.2.3 (kbit/s), by [MPEG-1][layer 1..3][bitrate_index].
constexpr uint16_t kBitRates[2][3][16] = {{{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
                                           {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                           {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
                                          {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
                                           {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
                                           {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}}};
// Base rates of MPEG-1, by the header's two-bit rate index. The lower versions are derived from
// them by shifting, and index 3 has no entry and must be refused before the lookup.
constexpr uint32_t kMpegRates[3] = {44100, 48000, 32000};

// Writes the low byte first, whatever the byte order of the machine. The caller has to make sure
// that both bytes lie within the extra array.
void PutLe16(AudioStreamFormat& audio, size_t at, uint32_t value) {
  audio.extra[at] = uint8_t(value);
  audio.extra[at + 1] = uint8_t(value >> 8);
}
void PutLe32(AudioStreamFormat& audio, size_t at, uint32_t value) {
  // The low half goes first: 128000 is 0x1F400, which is stored as 00 F4 01 00.
  PutLe16(audio, at, value & 0xFFFF);
  PutLe16(audio, at + 2, value >> 16);
}

// The frame header of ISO/IEC 11172-3 2.4.1.3 (and its MPEG-2 and 2.5 forms).
void MuxSetupMpegAudioFormat(MuxStream& input, std::span<const uint8_t> first) {
  // The sync word is 11 bits long: the whole first byte and the top three bits of the second.
  // Returning here leaves the format tag at 0, which MuxSetupAudioStream reports as an error.
  if (first.size() < 4 || first[0] != 0xFF || (first[1] & 0xE0) != 0xE0) return;
  const uint32_t version = (first[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const uint32_t layer_bits = (first[1] >> 1) & 3;
  if (version == 1 || layer_bits == 0) return;
  const uint32_t layer = 4 - layer_bits;  // 1, 2 or 3
  const bool protection_bit = first[1] & 1;
  const uint32_t bitrate_index = first[2] >> 4;
  const uint32_t rate_index = (first[2] >> 2) & 3;
  const uint32_t mode = first[3] >> 6;
  const uint32_t mode_extension = (first[3] >> 4) & 3;
  const bool copyright = first[3] & 8;
  const bool original = first[3] & 4;
  const uint32_t emphasis = first[3] & 3;
  // Bit rate index 0 is the free format, which states no rate, and 15 is forbidden. Refusing rate
  // index 3 keeps the next lookup inside its three entries.
  if (rate_index == 3 || bitrate_index == 0 || bitrate_index == 15) return;
  const bool mpeg1 = version == 3;
  // MPEG-2 halves the base rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
  const uint32_t sample_rate = kMpegRates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  // For the header FF FB 90 64 the version is MPEG-1, the layer 3 and the index 9, which gives 128
  // kbit/s, or 16000 bytes per second.
  const uint32_t bit_rate = kBitRates[mpeg1][layer - 1][bitrate_index] * 1000u;
  const uint32_t samples = layer == 1 ? 384 : (layer == 3 && !mpeg1) ? 576 : 1152;

  AudioStreamFormat& audio = input.audio;
  audio.format_tag = layer == 3 ? kTagMp3 : kTagMpeg;
  audio.channels = mode == 3 ? 1 : 2;
  audio.sample_rate = sample_rate;
  audio.bytes_per_second = bit_rate / 8;
  audio.block_align = 1;
  audio.bits_per_sample = 16;
  if (layer == 3) {
    // MPEGLAYER3WAVEFORMAT: id 1, flags 0, block size 1, frames per block 1, codec delay 0.
    audio.extra_size = 12;
    PutLe16(audio, 0, 1);
    PutLe32(audio, 2, 0);
    PutLe16(audio, 6, 1);
    PutLe16(audio, 8, 1);
    PutLe16(audio, 10, 0);
  } else {
    // MPEG1WAVEFORMAT.
    static constexpr uint16_t kHeadModes[4] = {1, 2, 4, 8};
    audio.extra_size = 22;
    // The layer is stored as a bit flag here, so Layer III would be 4, not 3. The mode below is
    // translated to flags in the same way.
    PutLe16(audio, 0, layer == 1 ? 1 : layer == 2 ? 2 : 4);
    PutLe32(audio, 2, bit_rate);
    PutLe16(audio, 6, kHeadModes[mode]);
    // The mode extension has a meaning in joint stereo only, so the other modes store 0.
    PutLe16(audio, 8, mode == 1 ? (1u << mode_extension) : 0);
    // The structure counts emphasis from 1, while the header counts it from 0.
    PutLe16(audio, 10, emphasis + 1);
    PutLe16(audio, 12, (copyright ? 2 : 0) | (original ? 4 : 0) | (protection_bit ? 8 : 0) | (mpeg1 ? 16 : 0));
    PutLe32(audio, 14, 0);
    PutLe32(audio, 18, 0);
  }
  // Durations are in units of 1/27,000,000 second: 1152 samples at 44100 Hz are about 705,306.
  input.frame_duration = double(samples) / double(sample_rate) * 27'000'000.0;
}

// ADTS header (ISO/IEC 14496-3 1.A.2.2.1) to AudioSpecificConfig (1.6.2.1).
void MuxSetupAacFormat(MuxStream& input, std::span<const uint8_t> first) {
  // The mask tests the 12-bit sync word and requires the two layer bits to be 0, which tells ADTS
  // from MPEG audio. The version and protection bits may have either value.
  if (first.size() < 7 || first[0] != 0xFF || (first[1] & 0xF6) != 0xF0) return;
  const uint32_t profile = first[2] >> 6;
  const uint32_t index = (first[2] >> 2) & 15;
  const uint32_t channel_configuration = ((first[2] & 1) << 2) | (first[3] >> 6);
  // The 13-bit frame length is spread over three bytes: 2 bits, then 8, then 3. It includes the
  // header.
  const uint32_t frame_length = ((first[3] & 3) << 11) | (first[4] << 3) | (first[5] >> 5);
  // Channel configuration 0 describes its channels in a program_config_element that this record cannot carry.
  if (index >= std::size(kAacRates) || channel_configuration == 0 || profile == 3) return;
  const uint32_t sample_rate = kAacRates[index];

  // The ADTS profile is one less than the audio object type. Profile 1, index 6 and two channels
  // give the bytes 0x13 0x10.
  std::vector<uint8_t> config = {uint8_t((profile + 1) << 3 | index >> 1),
                                 uint8_t((index & 1) << 7 | channel_configuration << 3)};
  if (AacFrameHasSbr(first)) {
    // Explicit backward-compatible signalling: syncExtensionType 0x2B7, SBR, extension sampling frequency.
    uint32_t extension = index;
    // SBR doubles the core rate, so the index of the doubled rate is looked up: 24000 leads to
    // 48000, index 3, and a last byte of 0x98. If the doubled rate is not in the table, the core
    // index is kept.
    for (uint32_t i = 0; i < std::size(kAacRates); ++i)
      if (kAacRates[i] == 2 * sample_rate) extension = i;
    config.insert(config.end(), {0x56, 0xE5, uint8_t(0x80 | extension << 3)});
  }
  AudioStreamFormat& audio = input.audio;
  audio.format_tag = kTagAac;
  // Configurations 1 to 6 equal their channel count, but 7 stands for eight channels.
  audio.channels = uint16_t(channel_configuration == 7 ? 8 : channel_configuration);
  audio.sample_rate = sample_rate;
  // An estimate from the first frame alone: 512 bytes at 48000 Hz give 46.875 frames, or 24000
  // bytes, per second.
  audio.bytes_per_second = uint32_t(double(sample_rate) * (1.0 / 1024.0) * double(frame_length));
  audio.block_align = 1;
  audio.bits_per_sample = 16;
  audio.extra_size = uint16_t(12 + config.size());
  std::copy(config.begin(), config.end(), audio.extra);
  // The move comes last because the size and the bytes of config were still needed for the format
  // record above.
  input.config = std::move(config);
  input.converted_config = true;
  input.frame_duration = 1024.0 / double(sample_rate) * 27'000'000.0;
}

void MuxSetupAc3Format(MuxStream& input) {
  const SPL::init_struct& init = input.init;
  // Without a sample rate the format tag stays 0 and the caller reports the stream as unknown. The
  // test also protects the division below.
  if (!init.sample_rate) return;
  AudioStreamFormat& audio = input.audio;
  audio.format_tag = init.stream_type == 151 ? kTagEac3 : kTagAc3;
  audio.channels = init.channels;
  audio.sample_rate = init.sample_rate;
  audio.bytes_per_second = init.byte_rate;
  audio.block_align = 1;
  audio.bits_per_sample = 16;
  audio.extra_size = 12;
  // A frame is taken as 1536 samples for both tags: at 48000 Hz it lasts 864,000 units.
  input.frame_duration = 1536.0 / double(init.sample_rate) * 27'000'000.0;
}

void MuxSetupDtsFormat(MuxStream& input) {
  const SPL::init_struct& init = input.init;
  if (!init.sample_rate) return;
  AudioStreamFormat& audio = input.audio;
  audio.format_tag = kTagDts;
  audio.channels = init.channels;
  audio.sample_rate = init.sample_rate;
  audio.bytes_per_second = init.byte_rate;
  audio.block_align = 1;
  audio.bits_per_sample = init.bits_per_sample;
  audio.extra_size = 12;
  input.frame_duration = double(init.frame_duration) * 2.7 + 0.5;
}

}  // namespace

// Derives the output format from the first access unit. With no unit queued it returns 0 but
// leaves ready unset, so success alone does not mean that the format is known. A return of 1
// follows an error reported to the host.
int32_t MuxSetupAudioStream(MuxStream& input) {
  MuxInstance& instance = *input.instance;
  if (input.aus.empty()) return 0;
  const SPL::au_struct& unit = input.aus.front();
  // At most kFirstBytesSize bytes are fetched, enough for the header parsers but not necessarily
  // the whole unit. An empty unit is treated as a read failure.
  std::vector<uint8_t> first(std::min<uint32_t>(unit.size, kFirstBytesSize));
  if (first.empty() || input.parser->CopyAt(first.data(), uint32_t(first.size()), unit.position)) {
    instance.host.Error("Unable to read block from parser manager");
    return 1;
  }
  // Clearing the record first keeps the tag of an earlier attempt from passing the check after the
  // switch when a set-up function gives up.
  input.audio = AudioStreamFormat{};
  switch (input.effective_type()) {
    case 131:
    case 132: MuxSetupMpegAudioFormat(input, first); break;
    case 143: MuxSetupAacFormat(input, first); break;
    case 150:
    case 151: MuxSetupAc3Format(input); break;
    case 172: MuxSetupDtsFormat(input); break;
    default: break;
  }
  if (input.audio.format_tag == 0) {
    instance.host.Error("Unknown audio input stream.");
    return 1;
  }
  // The tag is known only after set-up, so the container check has to come this late. The stream
  // is not marked ready when it fails.
  if (input.audio.format_tag == kTagEac3 && instance.avi_output()) {
    instance.host.Error("Invalid audio stream type for AVI container.");
    return 1;
  }
  input.ready = true;
  return 0;
}

}  // namespace qva::mux

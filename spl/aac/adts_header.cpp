#include "spl/aac/adts_header.h"

#include <array>

#include "spl/core/bitstream_reader.h"

namespace SPL_AAC {

uint32_t SamplingFrequency(uint32_t index) {
  static constexpr std::array<uint32_t, 13> kRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                      22050, 16000, 12000, 11025, 8000,  7350};
  return index < kRates.size() ? kRates[index] : 0;
}

bool AACHdr::Parse(const uint8_t* data, uint32_t size, bool chained) {
  Reset();
  if (size < 2) {
    return Conclude(size == 0 || data[0] == 0xFF ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
  }
  if (!IsAdtsSync(data)) return false;
  if (size < 7) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  SPL::BitstreamReader bits(false);
  bits.SetData(data, 7);
  bits.SkipBits(12);
  ID = bits.ReadBits(1);
  layer = static_cast<uint8_t>(bits.ReadBits(2));
  if (layer != 0) return false;
  protection_absent = static_cast<uint8_t>(bits.ReadBits(1));
  profile_ObjectType = bits.ReadBits(2);
  sampling_frequency_index = static_cast<uint8_t>(bits.ReadBits(4));
  private_bit = static_cast<uint8_t>(bits.ReadBits(1));
  channel_configuration = static_cast<uint8_t>(bits.ReadBits(3));
  original_copy = static_cast<uint8_t>(bits.ReadBits(1));
  home = static_cast<uint8_t>(bits.ReadBits(1));
  copyright_identification_bit = static_cast<uint8_t>(bits.ReadBits(1));
  copyright_identification_start = static_cast<uint8_t>(bits.ReadBits(1));
  aac_frame_length = static_cast<uint16_t>(bits.ReadBits(13));
  adts_buffer_fullness = static_cast<uint16_t>(bits.ReadBits(11));
  number_of_raw_data_blocks_in_frame = static_cast<uint8_t>(bits.ReadBits(2));
  // A frame shorter than its own header would make the writer strip bytes that are not there.
  if (aac_frame_length < HeaderSize()) return false;
  // Index 12 (7350 Hz) is not used in ADTS.
  sampleRate = sampling_frequency_index < 12 ? SamplingFrequency(sampling_frequency_index) : 0;
  if (sampleRate == 0) return false;
  channelCount = channel_configuration == 7 ? 8 : channel_configuration;
  // ISO/IEC 13818-7 8.2.2: at most 6144 bits per channel and raw data block.
  const uint32_t blocks = number_of_raw_data_blocks_in_frame + 1u;
  if (!chained && channelCount != 0 && aac_frame_length > 768u * channelCount * blocks + HeaderSize()) return false;
  frameDuration = int64_t{blocks} * (10'240'000'000 / sampleRate);
  return Conclude(SPL::ParseResult::kValid);
}

bool AACHdr::operator!=(const AACHdr& other) const {
  return !IsValid() || !other.IsValid() || sampleRate != other.sampleRate || channelCount != other.channelCount;
}

}  // namespace SPL_AAC

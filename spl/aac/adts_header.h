// The ADTS frame header of AAC (ISO/IEC 13818-7 6.2, ISO/IEC 14496-3 1.A.2.2), with the rate, channel count and
// duration of the frame it opens.
#pragma once

#include <cstdint>

#include "spl/core/header.h"

namespace SPL_AAC {

// The 12-bit syncword; two bytes must be readable.
inline bool IsAdtsSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

// ISO/IEC 14496-3 Table 1.18 by samplingFrequencyIndex; 0 for the indexes without a rate.
uint32_t SamplingFrequency(uint32_t index);

class AACHdr : public SPL::BaseHeaderSimple {
 public:
  // `chained` tells that the header stands exactly where the previous frame ended: the length limit, which only
  // guards the search against false syncs, is then not applied (encoders exceed it at their top rates).
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool chained = false);

  // Only rate and channel count count.
  bool operator!=(const AACHdr& other) const;

  // Bytes of the header itself: 7, or 9 with its CRC.
  uint32_t HeaderSize() const { return protection_absent ? 7 : 9; }

  uint32_t ID = 0;
  uint8_t layer = 0;
  uint8_t protection_absent = 0;
  uint32_t profile_ObjectType = 0;
  uint8_t sampling_frequency_index = 0;
  uint8_t private_bit = 0;
  uint8_t channel_configuration = 0;
  uint8_t original_copy = 0;
  uint8_t home = 0;
  uint8_t copyright_identification_bit = 0;
  uint8_t copyright_identification_start = 0;
  uint16_t aac_frame_length = 0;  // bytes, header included
  uint16_t adts_buffer_fullness = 0;
  uint8_t number_of_raw_data_blocks_in_frame = 0;
  uint32_t sampleRate = 0;
  uint8_t channelCount = 0;   // 0 when a program_config_element gives the layout
  int64_t frameDuration = 0;  // 100-ns units
};

}  // namespace SPL_AAC

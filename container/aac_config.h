// The AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1) with explicit backward-compatible SBR signalling, for a
// stream described by its Matroska codec code, channels and rates.
#pragma once

#include <cstdint>

namespace qva {

struct AacConfigRecord {
  uint32_t codec_code = 0;   // the Matroska codec code of the AAC variant: decides the audio object type
  uint32_t channels = 0;     // the channelConfiguration (ISO/IEC 14496-3 Table 1.19) up to 7; 8 (7.1) and more give 7
  uint32_t core_rate = 0;    // Hz; must be in the sampling-frequency table
  uint32_t output_rate = 0;  // Hz of the SBR output; 0 for the plain two-byte form
  uint32_t format_tag = 0;   // carried along, not used
};

// The longest config written: the two bytes of the core, then three of the SBR extension.
inline constexpr int32_t kMaxAacSbrConfigBytes = 5;

// Writes the config into `out`, which holds `*size` bytes (at least kMaxAacSbrConfigBytes), and sets `*size` to its
// length: 2 without an output rate, else 5. -1 for a core or output rate outside the table.
[[nodiscard]] int32_t BuildAacSbrAudioSpecificConfig(uint8_t* out, int32_t* size, const AacConfigRecord& record);

}  // namespace qva

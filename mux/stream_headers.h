// What the stream set-up reads from the headers that the parser found: a few facts per format, taken from the
// detector that the stream's init record names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "spl/core/event_records.h"

namespace qva::mux {

// H.264 sequence parameter set (ISO/IEC 14496-10 7.3.2.1.1, E.1.1).
struct AvcSpsFacts {
  bool frame_mbs_only = true;
  bool aspect_ratio_info_present = false;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0, sar_height = 0;
};

// HEVC parameter sets (ISO/IEC 23008-2 7.3.3, 7.3.2.2, E.2.1): what the decoder configuration record carries.
struct HevcFacts {
  uint8_t general_profile_space = 0;
  uint8_t general_tier_flag = 0;
  uint8_t general_profile_idc = 0;
  uint32_t general_profile_compatibility_flags = 0;
  uint8_t progressive_source_flag = 0, interlaced_source_flag = 0;
  uint8_t non_packed_constraint_flag = 0, frame_only_constraint_flag = 0;
  uint8_t general_level_idc = 0;
  uint16_t min_spatial_segmentation_idc = 0;
  uint8_t chroma_format_idc = 1;
  uint8_t bit_depth_luma_minus8 = 0, bit_depth_chroma_minus8 = 0;
  uint8_t sps_max_sub_layers_minus1 = 0;
  uint8_t sps_temporal_id_nesting_flag = 0;
  bool aspect_ratio_info_present = false;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0, sar_height = 0;
};

// MPEG-4 Part 2 video object layer (ISO/IEC 14496-2 6.2.3).
struct Mpeg4VolFacts {
  bool interlaced = false;
  uint32_t aspect_ratio_info = 1;
  uint32_t par_width = 1, par_height = 1;
  uint32_t time_increment_bits = 0;  // width of vop_time_increment
};

std::optional<AvcSpsFacts> AvcSpsOf(const SPL::init_struct& init);
std::optional<HevcFacts> HevcHeadersOf(const SPL::init_struct& init);
std::optional<Mpeg4VolFacts> Mpeg4VolOf(const SPL::init_struct& init);

// True when the ADTS frame carries SBR data (HE-AAC).
bool AacFrameHasSbr(std::span<const uint8_t> frame);

}  // namespace qva::mux

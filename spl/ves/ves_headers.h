// The headers of MPEG-1 video (ISO/IEC 11172-2 2.4.2) and MPEG-2 video (ISO/IEC 13818-2 6.2) that framing and
// set-up need: sequence header and extension, group of pictures, picture header and coding extension, sequence
// display extension and user data. A parse clears only the flags: elements absent from a header keep the values
// of an earlier parse.
#pragma once

#include <cstdint>

#include "spl/core/header.h"

namespace SPL_VES {

inline constexpr uint8_t kPictureStart = 0x00;
inline constexpr uint8_t kUserDataStart = 0xB2;
inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionStart = 0xB5;
inline constexpr uint8_t kGroupStart = 0xB8;

class VESSeqHdr : public SPL::BaseHeaderSimple {
 public:
  // `strict` has no effect here; the argument is kept for the uniform call.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool strict = true);

  uint16_t horizontal_size_value = 0;
  uint16_t vertical_size_value = 0;
  uint8_t aspect_ratio_information = 0;
  uint8_t frame_rate_code = 0;
  uint32_t bit_rate_value = 0;
  uint16_t vbv_buffer_size_value = 0;
  uint8_t constrained_parameters_flag = 0;
  uint8_t marker_bit = 0;
  uint8_t load_intra_quantiser_matrix = 0;
  uint8_t load_non_intra_quantiser_matrix = 0;
  double frameRate = 0;       // frames per second
  int64_t frameDuration = 0;  // 100-ns units
  uint32_t bitRate = 0;       // bits per second
};

class VESSeqExt : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool strict = true);

  // 1 Simple, 2 Main, 3 SNR scalable, 4 spatially scalable, 5 High, 6 4:2:2, 7 multi-view; 0 unknown.
  uint32_t profile = 0;
  // 1 Low, 2 Main, 3 High 1440, 4 High, 5 (with profile 2) the 4:2:2-less value 5 of the escape; 0 unknown.
  uint32_t level = 0;
  uint32_t chromaFormat = 0;  // 1 4:2:0, 2 4:2:2, 3 4:4:4
  uint8_t progressive_sequence = 0;
  uint8_t profile_and_level_indication = 0;
  uint8_t chroma_format = 0;
  uint8_t horizontal_size_extension = 0;
  uint8_t vertical_size_extension = 0;
  uint16_t bit_rate_extension = 0;
  uint8_t vbv_buffer_size_extension = 0;
  uint8_t marker_bit = 0;
  uint8_t low_delay = 0;
  uint8_t frame_rate_extension_n = 0;
  uint8_t frame_rate_extension_d = 0;
};

class VESGop : public SPL::BaseHeaderSimple {
 public:
  // With `strict`, a time code out of range or a missing marker is a broken header.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool strict = true);

  uint8_t drop_frame_flag = 0;
  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t time_code_pictures = 0;
  uint8_t closed_gop = 0;
  uint8_t broken_link = 0;
};

class VESPictureHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kI = 1, kP = 2, kB = 3, kD = 4;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint32_t pictureType = 0;  // 0 until a parse succeeds
  uint16_t temporal_reference = 0;
  uint8_t picture_coding_type = 0;
  uint16_t vbv_delay = 0;
  uint8_t full_pel_forward_vector = 0;
  uint8_t full_pel_backward_vector = 0;
  uint8_t backward_f_code = 0;
  uint8_t forward_f_code = 0;
};

class VESPictureCodingExt : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint8_t f_code[2][2] = {};
  uint8_t intra_dc_precision = 0;
  uint8_t picture_structure = 0;
  uint8_t top_field_first = 0;
  uint8_t frame_pred_frame_dct = 0;
  uint8_t concealment_motion_vectors = 0;
  uint8_t q_scale_type = 0;
  uint8_t intra_vlc_format = 0;
  uint8_t alternate_scan = 0;
  uint8_t repeat_first_field = 0;
  uint8_t chroma_420_type = 0;
  uint8_t progressive_frame = 0;
  uint8_t composite_display_flag = 0;
  uint8_t v_axis = 0;
  uint8_t field_sequence = 0;
  uint8_t sub_carrier = 0;
  uint8_t burst_amplitude = 0;
  uint8_t sub_carrier_phase = 0;
};

class VESHdrSeqDisplayExt : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool strict = true);

  uint8_t video_format = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
  uint16_t display_horizontal_size = 0;
  uint16_t display_vertical_size = 0;
  uint8_t marker_bit = 0;
};

// Only the start code is recognised; the payload is not read.
class VESHdrUserData : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_VES

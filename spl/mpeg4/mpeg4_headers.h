// The headers of MPEG-4 Part 2 visual streams (ISO/IEC 14496-2 6.2) that framing and set-up need: visual object
// sequence, visual object, video object, video object layer, group of VOP, VOP (fixed part) and user data.
// A parse clears only the flags: elements absent from a header keep the values of an earlier parse.
#pragma once

#include <cstdint>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"

namespace SPL_MPEG4 {

// Start code values (Table 6-3).
inline constexpr uint8_t kVisualObjectSequenceStart = 0xB0;
inline constexpr uint8_t kUserDataStart = 0xB2;
inline constexpr uint8_t kGroupOfVopStart = 0xB3;
inline constexpr uint8_t kVisualObjectStart = 0xB5;
inline constexpr uint8_t kVopStart = 0xB6;

class MPEG4HdrVisObjSeqStart : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
  uint8_t profile_and_level_indication = 0;
};

// Besides describing the signal, this header supplies the verid that MPEG4HdrVidObjLayer::Parse
// falls back on, so keep it for as long as layers are parsed.
class MPEG4HdrVisObjStart : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
  uint8_t is_visual_object_identifier = 0;
  uint8_t visual_object_verid = 1;
  uint8_t visual_object_priority = 0;
  uint8_t visual_object_type = 0;
  // When 0, the six fields below were not sent. The last three also need colour_description to be
  // 1.
  uint8_t video_signal_type = 0;
  uint8_t video_format = 0;
  uint8_t video_range = 0;
  uint8_t colour_description = 0;
  uint8_t colour_primaries = 0;
  uint8_t transfer_characteristics = 0;
  uint8_t matrix_coefficients = 0;
};

// Start codes 00 00 01 00 to 1F; only the code is recognised.
class MPEG4HdrVidObj : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
};

// Only the start code is checked; the user data itself is neither read nor stored, and its length
// is not determined.
class MPEG4HdrUD : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
};

class MPEG4HdrGOV : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);
  uint8_t time_code_hours = 0;
  uint8_t time_code_minutes = 0;
  uint8_t time_code_seconds = 0;
  uint8_t closed_gov = 0;
  uint8_t broken_link = 0;
};

// One layer serves all the planes that follow it. A plane parse reads its time increment length,
// shape, sprite mode, interlacing, NEWPRED, scalability and reduced resolution fields, so a new
// layer header has to be parsed before the planes it governs.
class MPEG4HdrVidObjLayer : public SPL::BaseHeaderSimple {
 public:
  // Start codes 00 00 01 20 to 2F. `visualObject`, when given, supplies the verid of a layer without its own.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject = nullptr);

  // Layers whose shape is not rectangular carry no size: they report 320 x 240.
  void Reset() override;

  // These are the values of the two-bit shape field as sent, so they cannot be renumbered.
  static constexpr uint8_t kRectangular = 0, kBinary = 1, kBinaryOnly = 2, kGrayscale = 3;

  uint8_t random_accessible_vol = 0;
  uint8_t video_object_type_indication = 0;
  uint8_t is_object_layer_identifier = 0;
  // Selects the syntax: 1 leaves out quarter samples, NEWPRED, reduced resolution and the shape
  // extension.
  uint8_t video_object_layer_verid = 1;
  uint8_t video_object_layer_priority = 0;
  uint8_t aspect_ratio_info = 0;
  // Meaningful only when aspect_ratio_info is 15.
  uint8_t par_width = 0;
  uint8_t par_height = 0;
  uint8_t vol_control_parameters = 0;
  uint8_t chroma_format = 0;
  uint8_t low_delay = 0;
  uint8_t vbv_parameters = 0;
  uint8_t video_object_layer_shape = 0;
  // Ticks per second; never 0 in a layer that parsed as valid.
  uint16_t vop_time_increment_resolution = 0;
  uint8_t fixed_vop_rate = 0;
  uint32_t timeIncrementLength = 0;  // bits of vop_time_increment
  // In ticks, and meaningful only when fixed_vop_rate is 1. FGS layers always report that flag as
  // 0.
  uint32_t fixed_vop_time_increment = 0;
  uint32_t video_object_layer_width = 320;
  uint32_t video_object_layer_height = 240;
  uint8_t interlaced = 0;
  uint8_t obmc_disable = 0;
  // 0 is no sprite, 1 a static sprite and 2 global motion compensation.
  uint8_t sprite_enable = 0;
  uint8_t sadct_disable = 0;
  uint8_t not_8_bit = 0;
  uint8_t quant_precision = 0;
  uint8_t bits_per_pixel = 0;
  uint8_t no_gray_quant_update = 0;
  uint8_t composition_method = 0;
  uint8_t linear_composition = 0;
  uint8_t quant_type = 0;
  uint8_t quarter_sample = 0;
  // Inverted sense: 0 means that an estimation header was present and stepped over.
  uint8_t complexity_estimation_disable = 0;
  uint8_t resync_marker_disable = 0;
  uint8_t data_partitioned = 0;
  uint8_t reversible_vlc = 0;
  uint8_t newpred_enable = 0;
  uint8_t scalability = 0;
  uint8_t fgs_layer_type = 0;
  // The halves are kept as sent; the upper one has to be shifted by the width of the lower, so the
  // bit rate is first << 15 | latter.
  uint16_t first_half_bit_rate = 0;
  uint16_t latter_half_bit_rate = 0;
  uint16_t first_half_vbv_buffer_size = 0;
  uint8_t latter_half_vbv_buffer_size = 0;
  uint16_t first_half_vbv_occupancy = 0;
  uint16_t latter_half_vbv_occupancy = 0;
  uint8_t video_object_layer_shape_extension = 0;
  uint16_t sprite_width = 0;
  uint16_t sprite_height = 0;
  uint16_t sprite_left_coordinate = 0;
  uint16_t sprite_top_coordinate = 0;
  uint8_t no_of_sprite_warping_points = 0;
  uint8_t sprite_warping_accuracy = 0;
  uint8_t sprite_brightness_change = 0;
  uint8_t low_latency_sprite_enable = 0;
  // Tells that a matrix was sent; its values are not kept.
  uint8_t load_intra_quant_mat = 0;
  uint8_t load_nonintra_quant_mat = 0;
  uint8_t requested_upstream_message_type = 0;
  uint8_t newpred_segment_type = 0;
  uint8_t reduced_resolution_vop_enable = 0;
  uint8_t hierarchy_type = 0;
  // Filled from either of two places: the short scalability block of a binary-only layer or
  // ParseScalability.
  uint8_t ref_layer_id = 0;
  uint8_t ref_layer_sampling_direc = 0;
  uint8_t hor_sampling_factor_n = 0;
  uint8_t hor_sampling_factor_m = 0;
  uint8_t vert_sampling_factor_n = 0;
  uint8_t vert_sampling_factor_m = 0;
  uint8_t enhancement_type = 0;
  uint8_t use_ref_shape = 0;
  uint8_t use_ref_texture = 0;
  // The shape factors come from a scalable binary-only layer, or from a binary one whose
  // hierarchy_type is 0.
  uint8_t shape_hor_sampling_factor_n = 0;
  uint8_t shape_hor_sampling_factor_m = 0;
  uint8_t shape_vert_sampling_factor_n = 0;
  uint8_t shape_vert_sampling_factor_m = 0;

 private:
  // Call it only after vop_time_increment_resolution has been read and found not to be 0.
  void SetTimeIncrementLength();
  void ParseVolControl(SPL::BitstreamReader& bits);
  // Finishes the parse itself, so Parse returns its result unchanged and must not read on.
  [[nodiscard]] bool ParseFgsTail(SPL::BitstreamReader& bits);
  void ParseLayerIdentity(SPL::BitstreamReader& bits, const MPEG4HdrVisObjStart* visualObject);
  void ParseSprite(SPL::BitstreamReader& bits);
  void ParseQuantisation(SPL::BitstreamReader& bits);
  void ParseCodingTools(SPL::BitstreamReader& bits, bool verid1);
  void ParseScalability(SPL::BitstreamReader& bits);
};

// The layer is used only during Parse and no reference to it is kept.
class MPEG4HdrVidObjPlane : public SPL::BaseHeaderSimple {
 public:
  // The values of the two-bit vop_coding_type; codingType holds the same number in a wider type.
  static constexpr uint32_t kI = 0, kP = 1, kB = 2, kS = 3;

  // The plane's fixed part, read with the layer in force, which must be valid.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& layer);

  uint8_t vop_coding_type = 0;
  uint32_t codingType = 0;
  // Ticks within the current second, in units of 1 / vop_time_increment_resolution; whole seconds
  // are counted by moduloTimeBase.
  uint32_t vop_time_increment = 0;
  uint32_t moduloTimeBase = 0;  // count of modulo_time_base 1 bits
  // When 0, the parse stopped here and none of the fields below belong to this plane.
  uint8_t vop_coded = 0;
  // 0xFF when the plane has no such bit, so test for 0 or 1 and not for a nonzero value.
  uint8_t vop_rounding_type = 0xFF;
  uint8_t intra_dc_vlc_thr = 0xFF;
  uint16_t vop_id = 0;
  uint8_t vop_id_for_prediction_indication = 0;
  uint16_t vop_id_for_prediction = 0;
  uint8_t vop_reduced_resolution = 0;
  // Sent only for shapes other than rectangular; a rectangular plane takes its size from the
  // layer.
  uint16_t vop_width = 0;
  uint16_t vop_height = 0;
  uint16_t vop_horizontal_mc_spatial_ref = 0;
  uint16_t vop_vertical_mc_spatial_ref = 0;
  uint8_t background_composition = 0;
  uint8_t change_conv_ratio_disable = 0;
  uint8_t vop_constant_alpha = 0;
  uint8_t vop_constant_alpha_value = 0;
  uint8_t top_field_first = 0;
  uint8_t alternate_vertical_scan_flag = 0;
};

}  // namespace SPL_MPEG4

// H.264 sequence, subset sequence and picture parameter sets (ISO/IEC 14496-10 7.3.2.1, 7.3.2.2, H.7.3.2.1.1)
// with their VUI and HRD parameters (E.1). Records keep the standard's element names and are held by value.
#pragma once

#include <cstdint>
#include <map>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"

namespace SPL_H264 {

inline constexpr uint32_t kMaxCpbCount = 32;
inline constexpr uint32_t kMaxStoredRefFrameOffsets = 128;

struct H264HrdParameters {
  uint32_t cpb_cnt_minus1 = 0;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t bit_rate_value_minus1[kMaxCpbCount] = {};
  uint32_t cpb_size_value_minus1[kMaxCpbCount] = {};
  uint8_t cbr_flag[kMaxCpbCount] = {};
  uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t cpb_removal_delay_length_minus1 = 0;
  uint32_t dpb_output_delay_length_minus1 = 0;
  uint32_t time_offset_length = 0;
};

class H264HdrSeqParSet : public SPL::BaseHeaderSimple {
 public:
  H264HdrSeqParSet() = default;
  ~H264HdrSeqParSet() override = default;
  H264HdrSeqParSet(const H264HdrSeqParSet&) = default;
  H264HdrSeqParSet& operator=(const H264HdrSeqParSet&) = default;

  // data starts at a start code; size runs to the end of the bytes at hand (the parse may read past the
  // NAL unit, which tolerates a cut VUI).
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // The same for a NAL unit without start code (nal points at its header byte).
  bool ParseNalUnit(const uint8_t* nal, uint32_t size);

  uint32_t expected_nal_unit_type = 7;
  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  uint8_t profile_idc = 0;
  uint8_t constraint_set0_flag = 0;
  uint8_t constraint_set1_flag = 0;
  uint8_t constraint_set2_flag = 0;
  uint8_t constraint_set3_flag = 0;
  uint8_t constraint_set4_flag = 0;
  uint8_t constraint_set5_flag = 0;
  uint8_t reserved_zero_2bits = 0;
  uint8_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint8_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint8_t delta_pic_order_always_zero_flag = 0;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;  // as read, also above the 128 stored offsets
  int32_t offset_for_ref_frame[kMaxStoredRefFrameOffsets] = {};
  uint32_t max_num_ref_frames = 0;
  uint8_t gaps_in_frame_num_value_allowed_flag = 0;
  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  uint8_t frame_mbs_only_flag = 0;
  uint8_t mb_adaptive_frame_field_flag = 0;
  uint8_t direct_8x8_inference_flag = 0;
  uint8_t frame_cropping_flag = 0;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;
  uint8_t vui_parameters_present_flag = 0;
  uint32_t chroma_format_idc = 1;  // 1 when the profile does not carry it
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint8_t qpprime_y_zero_transform_bypass_flag = 0;
  uint8_t separate_colour_plane_flag = 0;
  uint8_t seq_scaling_matrix_present_flag = 0;
  uint8_t seq_scaling_list_present_flag[12] = {};
  // Value j of a coded list is stored at the j-th position of the zig-zag scan with row and column exchanged.
  uint16_t ScalingList4x4[6][16] = {};
  uint16_t ScalingList8x8[6][64] = {};
  uint8_t UseDefaultScalingMatrixFlag[12] = {};
  uint8_t aspect_ratio_info_present_flag = 0;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  uint8_t overscan_info_present_flag = 0;
  uint8_t overscan_appropriate_flag = 0;
  uint8_t video_signal_type_present_flag = 0;
  uint32_t video_format = 0;
  uint8_t video_full_range_flag = 0;
  uint8_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 0;
  uint32_t transfer_characteristics = 0;
  uint32_t matrix_coefficients = 0;
  uint8_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint8_t timing_info_present_flag = 0;
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  uint8_t fixed_frame_rate_flag = 0;
  uint8_t nal_hrd_parameters_present_flag = 0;
  uint8_t vcl_hrd_parameters_present_flag = 0;
  uint8_t low_delay_hrd_flag = 0;
  uint8_t pic_struct_present_flag = 0;
  uint8_t bitstream_restriction_flag = 0;
  uint8_t motion_vectors_over_pic_boundaries_flag = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_mb_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 0;
  uint32_t log2_max_mv_length_vertical = 0;
  uint32_t max_num_reorder_frames = 0;
  uint32_t max_dec_frame_buffering = 0;
  H264HrdParameters nal_hrd;
  H264HrdParameters vcl_hrd;
  uint32_t num_views_minus1 = 0;  // multiview profiles 118 and 128

 protected:
  explicit H264HdrSeqParSet(uint32_t expected_type) : expected_nal_unit_type(expected_type) {}

 private:
  SPL::ParseResult ParsePayload(SPL::BitstreamReader& bits);
  SPL::ParseResult ParseChromaFormat(SPL::BitstreamReader& bits);
  SPL::ParseResult ParseVui(SPL::BitstreamReader& bits);
  SPL::ParseResult ParseHrd(SPL::BitstreamReader& bits, H264HrdParameters& hrd);
};

// Multiview subset sequence parameter set: the same record behind nal_unit_type 15.
class H264HdrSubSetSeqParSet : public H264HdrSeqParSet {
 public:
  H264HdrSubSetSeqParSet() : H264HdrSeqParSet(15) {}
};

class H264HdrPictParSet : public SPL::BaseHeaderSimple {
 public:
  virtual bool Parse(const uint8_t* data, uint32_t size);
  bool ParseNalUnit(const uint8_t* nal, uint32_t size);

  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  uint32_t pic_parameter_set_id = 0;
  uint32_t seq_parameter_set_id = 0;
  uint8_t entropy_coding_mode_flag = 0;
  uint8_t bottom_field_pic_order_in_frame_present_flag = 0;
  int32_t num_slice_groups_minus1 = 0;
  uint8_t slice_group_map_type = 0;
  uint8_t slice_group_change_direction_flag = 0;
  uint32_t slice_group_change_rate_minus1 = 0;
  uint32_t pic_size_in_map_units_minus1 = 0;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  uint8_t weighted_pred_flag = 0;
  uint8_t weighted_bipred_idc = 0;
  int32_t pic_init_qp_minus26 = 0;
  int32_t pic_init_qs_minus26 = 0;
  int32_t chroma_qp_index_offset = 0;
  uint8_t deblocking_filter_control_present_flag = 0;
  uint8_t constrained_intra_pred_flag = 0;
  uint8_t redundant_pic_cnt_present_flag = 0;

 private:
  SPL::ParseResult ParsePayload(SPL::BitstreamReader& bits);
};

// Parameter sets by the low 16 bits of their identifier; a later set replaces one with the same key.
using H264SeqParSetMap = std::map<uint16_t, H264HdrSeqParSet>;
using H264PictParSetMap = std::map<uint16_t, H264HdrPictParSet>;

// ChromaArrayType (7.4.2.1.1): 0 for separately coded colour planes.
uint32_t ChromaArrayType(const H264HdrSeqParSet& sps);

// 7.3.2.1.1.1; answers UseDefaultScalingMatrixFlag. `list` has n entries (16 or 64).
uint8_t ParseScalingList(SPL::BitstreamReader& bits, uint16_t* list, uint32_t n);

// CeilLog2 of the slice-group id width: 1 below 3, else the smallest k with 2^k >= n.
uint32_t CeilLog2(uint64_t n);

}  // namespace SPL_H264

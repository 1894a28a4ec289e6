// HEVC video, sequence and picture parameter sets (ITU-T H.265 7.3.2.1 to 7.3.2.3, first edition) with
// profile_tier_level(), vui_parameters() and hrd_parameters() (E.2). Range and multi-layer extensions are not
// read; profiles above 3, sub-layer profiles and multi-layer video parameter sets are refused.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "spl/hevc/hevc_nal.h"

namespace SPL_HEVC {

// max_sub_layers_minus1 runs from 0 to 6 in H.265, but its three bits can also code 7, so it has
// to be bounded before it indexes an array of this size.
inline constexpr uint32_t kMaxSubLayers = 7;
inline constexpr uint32_t kMaxCpbCount = 32;
inline constexpr uint32_t kMaxShortTermRefPicSets = 64;

struct HEVCProfileTierLevel {
  uint8_t general_profile_space = 0;
  uint8_t general_tier_flag = 0;
  uint8_t general_profile_idc = 0;
  // Flag j is bit 31 - j, so compatibility with profile 2 is tested with 0x20000000.
  uint32_t general_profile_compatibility_flags = 0;  // flag 0 in the most significant bit
  uint8_t general_progressive_source_flag = 0;
  uint8_t general_interlaced_source_flag = 0;
  uint8_t general_non_packed_constraint_flag = 0;
  uint8_t general_frame_only_constraint_flag = 0;
  uint8_t general_level_idc = 0;
};

// One delivery schedule, stored as coded. The real figures need the scales in HEVCHrdParameters:
// the bit rate is (bit_rate_value_minus1 + 1) << (6 + bit_rate_scale), so 15624 with scale 0 means
// 15625 * 64 = 1000000 bits per second.
struct HEVCCpbSpec {
  uint32_t bit_rate_value_minus1 = 0;
  uint32_t cpb_size_value_minus1 = 0;
  uint32_t cpb_size_du_value_minus1 = 0;
  uint32_t bit_rate_du_value_minus1 = 0;
  uint8_t cbr_flag = 0;
};

struct HEVCSubLayerHrd {
  uint8_t fixed_pic_rate_general_flag = 0;
  uint8_t fixed_pic_rate_within_cvs_flag = 0;
  uint32_t elemental_duration_in_tc_minus1 = 0;
  uint8_t low_delay_hrd_flag = 0;
  // Entries 0 to cpb_cnt_minus1 of the arrays below are the ones in use, so the value must stay
  // under kMaxCpbCount.
  uint32_t cpb_cnt_minus1 = 0;
  HEVCCpbSpec nal_cpb[kMaxCpbCount];
  HEVCCpbSpec vcl_cpb[kMaxCpbCount];
};

struct HEVCHrdParameters {
  uint32_t hrd_layer_set_idx = 0;  // video parameter set only
  // A 0 means that the structure carries no common part of its own; by the standard it then shares
  // that of the preceding hrd_parameters() in the same video parameter set.
  uint8_t cprms_present_flag = 0;  // video parameter set only
  uint8_t nal_hrd_parameters_present_flag = 0;
  uint8_t vcl_hrd_parameters_present_flag = 0;
  uint8_t sub_pic_hrd_params_present_flag = 0;
  uint8_t tick_divisor_minus2 = 0;
  uint8_t du_cpb_removal_delay_increment_length_minus1 = 0;
  uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
  uint8_t dpb_output_delay_du_length_minus1 = 0;
  uint8_t bit_rate_scale = 0;
  uint8_t cpb_size_scale = 0;
  uint8_t cpb_size_du_scale = 0;
  // The 23 here and in the next two fields is the value H.265 infers when the lengths are absent,
  // which makes the delay fields of the SEI messages 24 bits wide.
  uint8_t initial_cpb_removal_delay_length_minus1 = 23;
  uint8_t au_cpb_removal_delay_length_minus1 = 23;
  uint8_t dpb_output_delay_length_minus1 = 23;
  // The arrays are held in place, which makes one HEVCHrdParameters about 9 KB; mind that when
  // copying it or putting several on the stack.
  HEVCSubLayerHrd sub_layers[kMaxSubLayers];
};

struct HEVCSubLayerOrdering {
  uint32_t vps_max_dec_pic_buffering_minus1 = 0;
  uint32_t vps_max_num_reorder_pics = 0;
  // 0 sets no latency limit. Otherwise the limit in pictures is vps_max_num_reorder_pics + this
  // value - 1: 2 and 5 give 6.
  uint32_t vps_max_latency_increase_plus1 = 0;
};

// 7.3.3; false for a profile this library does not carry or when the reader stopped.
bool ParseProfileTierLevel(SPL::BitstreamReader& r, uint32_t max_sub_layers_minus1, HEVCProfileTierLevel& ptl);
// E.2.2 and E.2.3; false when the reader stopped or a count is out of range.
bool ParseHrdParameters(SPL::BitstreamReader& r, bool common_inf_present, uint32_t max_sub_layers_minus1,
                        HEVCHrdParameters& hrd);
// entries comes without a length, so the caller must provide room for cpb_cnt_minus1 + 1 elements.
bool ParseSubLayerHrdParameters(SPL::BitstreamReader& r, uint32_t cpb_cnt_minus1, bool sub_pic_hrd_params_present,
                                HEVCCpbSpec* entries);

class THEVCHdrVPS : public THEVCHdrNU {
 public:
  bool ParseBits(SPL::BitstreamReader& r) override;
  // video_parameter_set_rbsp() after the NAL unit header.
  SPL::ParseResult ParsePayload(SPL::BitstreamReader& r);

  uint8_t vps_video_parameter_set_id = 0;
  uint8_t vps_max_layers_minus1 = 0;
  uint8_t vps_max_sub_layers_minus1 = 0;
  uint8_t vps_temporal_id_nesting_flag = 0;
  uint8_t vps_sub_layer_ordering_info_present_flag = 0;
  uint8_t vps_max_layer_id = 0;
  uint32_t vps_num_layer_sets_minus1 = 0;
  uint8_t vps_timing_info_present_flag = 0;
  // One clock tick lasts vps_num_units_in_tick / vps_time_scale seconds: 1001 and 30000 give about
  // 33.37 ms.
  uint32_t vps_num_units_in_tick = 0;
  uint32_t vps_time_scale = 0;
  uint8_t vps_poc_proportional_to_timing_flag = 0;
  uint32_t vps_num_ticks_poc_diff_one_minus1 = 0;
  uint32_t vps_num_hrd_parameters = 0;
  uint8_t vps_extension_flag = 0;
  HEVCProfileTierLevel profile_tier_level;
  std::vector<HEVCSubLayerOrdering> sub_layer_ordering;
  std::vector<HEVCHrdParameters> hrd_parameters;
};

class THEVCHdrSPS : public THEVCHdrNU {
 public:
  bool ParseBits(SPL::BitstreamReader& r) override;
  // seq_parameter_set_rbsp() after the NAL unit header, up to the VUI.
  virtual SPL::ParseResult ParsePayload(SPL::BitstreamReader& r);

  // CtbLog2SizeY (7.4.3.2.1).
  uint32_t CtbLog2SizeY() const {
    // The smallest coding block is 8 samples wide, hence the 3. Coded values 0 and 3 give 0 + 3 +
    // 3 = 6, a coding tree block of 64 samples.
    return log2_min_luma_coding_block_size_minus3 + 3 + log2_diff_max_min_luma_coding_block_size;
  }

  uint8_t sps_video_parameter_set_id = 0;
  uint8_t sps_max_sub_layers_minus1 = 0;
  uint8_t sps_temporal_id_nesting_flag = 0;
  uint32_t sps_seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 0;
  // Coded only when chroma_format_idc is 3. When set, each independent slice segment header has
  // two more bits, colour_plane_id, ahead of the order count.
  uint8_t separate_colour_plane_flag = 0;
  uint32_t pic_width_in_luma_samples = 0;
  uint32_t pic_height_in_luma_samples = 0;
  uint8_t conformance_window_flag = 0;
  uint32_t conf_win_left_offset = 0;
  uint32_t conf_win_right_offset = 0;
  uint32_t conf_win_top_offset = 0;
  // The window offsets count chroma units, not luma samples. In 4:2:0 one vertical unit is two
  // luma rows, so a coded height of 1088 with a bottom offset of 4 leaves 1088 - 8 = 1080 rows.
  uint32_t conf_win_bottom_offset = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  // Sets both the width of slice_pic_order_cnt_lsb in the slice header and the wrap in
  // HEVCPictureOrder. With 4 the field has 8 bits and wraps at 256: after an anchor of 250, a
  // value of 3 gives order 259.
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  uint8_t sps_sub_layer_ordering_info_present_flag = 0;
  uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  uint32_t log2_diff_max_min_luma_coding_block_size = 0;
  uint32_t log2_min_luma_transform_block_size_minus2 = 0;
  uint32_t log2_diff_max_min_luma_transform_block_size = 0;
  uint8_t vui_parameters_present_flag = 0;
  uint8_t aspect_ratio_info_present_flag = 0;
  uint8_t aspect_ratio_idc = 0;
  uint16_t sar_width = 0;
  uint16_t sar_height = 0;
  uint8_t overscan_info_present_flag = 0;
  uint8_t overscan_appropriate_flag = 0;
  uint8_t video_signal_type_present_flag = 0;
  uint32_t video_format = 0;
  uint8_t video_full_range_flag = 0;
  uint8_t colour_description_present_flag = 0;
  uint8_t colour_primaries = 2;
  uint8_t transfer_characteristics = 2;
  uint8_t matrix_coeffs = 2;
  uint8_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint8_t neutral_chroma_indication_flag = 0;
  uint8_t field_seq_flag = 0;
  uint8_t frame_field_info_present_flag = 0;
  uint8_t default_display_window_flag = 0;
  uint32_t def_disp_win_left_offset = 0;
  uint32_t def_disp_win_right_offset = 0;
  uint32_t def_disp_win_top_offset = 0;
  uint32_t def_disp_win_bottom_offset = 0;
  uint8_t vui_timing_info_present_flag = 0;
  uint32_t vui_num_units_in_tick = 0;
  uint32_t vui_time_scale = 0;
  uint8_t vui_poc_proportional_to_timing_flag = 0;
  uint32_t vui_num_ticks_poc_diff_one_minus1 = 0;
  uint8_t vui_hrd_parameters_present_flag = 0;
  uint8_t bitstream_restriction_flag = 0;
  uint8_t tiles_fixed_structure_flag = 0;
  uint8_t motion_vectors_over_pic_boundaries_flag = 0;
  uint8_t restricted_ref_pic_lists_flag = 0;
  uint32_t min_spatial_segmentation_idc = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_min_cu_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 15;
  uint32_t log2_max_mv_length_vertical = 15;
  HEVCProfileTierLevel profile_tier_level;
  HEVCHrdParameters hrd;

 private:
  // The class has no field for these sets; they are walked because they vary in length and stand
  // before the VUI. A set may be predicted from an earlier one, so its length can depend on how
  // many pictures that one holds.
  SPL::ParseResult ParseShortTermRefPicSets(SPL::BitstreamReader& r);
  SPL::ParseResult ParseVui(SPL::BitstreamReader& r);
};

// The sequence parameter set is referred to by identifier only and is looked up when a slice
// arrives, so replacing that set also changes how slices using this one are read.
class THEVCHdrPPS : public THEVCHdrNU {
 public:
  bool ParseBits(SPL::BitstreamReader& r) override;
  // pic_parameter_set_rbsp() up to pps_scaling_list_data_present_flag.
  SPL::ParseResult ParsePayload(SPL::BitstreamReader& r);
  bool CheckRanges() const;

  uint32_t pps_pic_parameter_set_id = 0;
  uint32_t pps_seq_parameter_set_id = 0;
  uint8_t dependent_slice_segments_enabled_flag = 0;
  uint8_t output_flag_present_flag = 0;
  // Number of reserved bits ahead of slice_type in an independent slice segment; a wrong count
  // shifts every later field of that header.
  uint8_t num_extra_slice_header_bits = 0;
  uint8_t sign_data_hiding_enabled_flag = 0;
  uint8_t cabac_init_present_flag = 0;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  int32_t init_qp_minus26 = 0;
  uint8_t constrained_intra_pred_flag = 0;
  uint8_t transform_skip_enabled_flag = 0;
  uint8_t cu_qp_delta_enabled_flag = 0;
  uint32_t diff_cu_qp_delta_depth = 0;
  int32_t pps_cb_qp_offset = 0;
  int32_t pps_cr_qp_offset = 0;
  uint8_t pps_slice_chroma_qp_offsets_present_flag = 0;
  uint8_t weighted_pred_flag = 0;
  uint8_t weighted_bipred_flag = 0;
  uint8_t transquant_bypass_enabled_flag = 0;
  uint8_t tiles_enabled_flag = 0;
  uint8_t entropy_coding_sync_enabled_flag = 0;
  uint32_t num_tile_columns_minus1 = 0;
  uint32_t num_tile_rows_minus1 = 0;
  uint8_t uniform_spacing_flag = 0;
  // Used when uniform_spacing_flag is 0. The last column is not coded but takes what is left: in a
  // picture 30 coding tree blocks wide, entries 9 and 9 describe three columns of 10.
  // row_height_minus1 works the same way.
  std::vector<uint32_t> column_width_minus1;
  std::vector<uint32_t> row_height_minus1;
  // Starts at 1, unlike its neighbours, because that is the value H.265 infers when no tiles are
  // coded.
  uint8_t loop_filter_across_tiles_enabled_flag = 1;
  uint8_t pps_loop_filter_across_slices_enabled_flag = 0;
  uint8_t deblocking_filter_control_present_flag = 0;
  uint8_t deblocking_filter_override_enabled_flag = 0;
  uint8_t pps_deblocking_filter_disabled_flag = 0;
  // Stored as coded, in half units: 3 stands for an offset of 6.
  int32_t pps_beta_offset_div2 = 0;
  int32_t pps_tc_offset_div2 = 0;
  uint8_t pps_scaling_list_data_present_flag = 0;
};

// Parameter sets by identifier (the low 16 bits of it); a later set replaces one with the same key.
using HEVCVidParSetMap = std::map<uint16_t, THEVCHdrVPS>;
using HEVCSeqParSetMap = std::map<uint16_t, THEVCHdrSPS>;
using HEVCPictParSetMap = std::map<uint16_t, THEVCHdrPPS>;

// 7.3.4 scaling_list_data(), every value dropped; false when the reader stopped.
bool SkipScalingListData(SPL::BitstreamReader& r);

}  // namespace SPL_HEVC

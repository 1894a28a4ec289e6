/*
 * Parses HEVC video, sequence and picture parameter sets from a bit reader into their header
 * records. For all three, ParseBits resets the record, checks the NAL unit type and passes the
 * result of ParsePayload to Conclude. Fields are read in stream order, and values that are not
 * kept are still read or skipped, because one wrong width shifts everything after it. Counts taken
 * from the stream are checked before they bound a loop. Profile and HRD syntax, used by both video
 * and sequence sets, sits in free functions that return false on failure; the callers turn that
 * into a result with FailureOf.
 */
#include "spl/hevc/hevc_parameter_sets.h"

#include <algorithm>

namespace SPL_HEVC {
namespace {

using SPL::BitstreamReader;
using SPL::ParseResult;

// Counts beyond the ranges of the standard (7.4.3.2, 7.4.8) are not stream syntax.
constexpr uint32_t kMaxDeltaPocs = 16;
constexpr uint32_t kMaxLongTermRefPicsSps = 32;
// Compared with a "minus1" value by >=, so 1024 sets pass; the HRD limit below is compared with a
// plain count by > and also lets 1024 pass.
constexpr uint32_t kMaxLayerSets = 1024;
constexpr uint32_t kMaxHrdParameters = 1024;
constexpr uint32_t kMaxCtbLog2Size = 6;
// Tiles: far above what any level allows (Table A.8), small enough to bound the lists.
constexpr uint32_t kMaxTileColumnsOrRows = 256;

}  // namespace

// Callers must pass at most 6 for max_sub_layers_minus1; both reject 7 beforehand. On false, ptl
// may be partly filled, so they parse into a local record and copy it only on success.
bool ParseProfileTierLevel(BitstreamReader& r, uint32_t max_sub_layers_minus1, HEVCProfileTierLevel& ptl) {
  ptl.general_profile_space = static_cast<uint8_t>(r.ReadBits(2));
  ptl.general_tier_flag = static_cast<uint8_t>(r.ReadBit());
  ptl.general_profile_idc = static_cast<uint8_t>(r.ReadBits(5));
  if (ptl.general_profile_space != 0) return false;
  ptl.general_profile_compatibility_flags = r.ReadBits(32);
  for (uint32_t j = 0; j < 32; ++j) {
    // Flag j is counted from the top bit. The flag of the profile itself must be set and flags
    // above 3 must be clear, so only profiles 0 to 3 pass: profile 1 with flags 0x60000000 (1 and
    // 2 set) is accepted, while profile 4 fails whether its own flag is set or not.
    const bool flag = (ptl.general_profile_compatibility_flags >> (31 - j)) & 1;
    if ((flag && j > 3) || (!flag && j == ptl.general_profile_idc)) return false;
  }
  ptl.general_progressive_source_flag = static_cast<uint8_t>(r.ReadBit());
  ptl.general_interlaced_source_flag = static_cast<uint8_t>(r.ReadBit());
  ptl.general_non_packed_constraint_flag = static_cast<uint8_t>(r.ReadBit());
  ptl.general_frame_only_constraint_flag = static_cast<uint8_t>(r.ReadBit());
  // The four flags and these 44 bits make 48, which puts the level in the twelfth byte of the
  // structure.
  r.SkipBits(44);
  ptl.general_level_idc = static_cast<uint8_t>(r.ReadBits(8));
  // The presence flags of all sub-layers come before the data of the first one, so they have to be
  // remembered.
  bool profile_present[8] = {};
  bool level_present[8] = {};
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = r.ReadBit();
    level_present[i] = r.ReadBit();
  }
  // Flags and padding always fill 16 bits together: with max_sub_layers_minus1 of 2, four flag
  // bits were read and 2 * (8 - 2) = 12 are skipped. With 0 neither is in the stream.
  if (max_sub_layers_minus1 > 0) r.SkipBits(2 * (8 - max_sub_layers_minus1));  // reserved_zero_2bits
  // This has to come before the level loop, which assumes that nothing but level bytes follows; a
  // sub-layer profile would sit in front of its level.
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i)
    if (profile_present[i]) return false;  // sub-layer profiles are not carried
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i)
    if (level_present[i]) r.SkipBits(8);  // sub_layer_level_idc
  return !r.error();
}

bool ParseSubLayerHrdParameters(BitstreamReader& r, uint32_t cpb_cnt_minus1, bool sub_pic_hrd_params_present,
                                HEVCCpbSpec* entries) {
  // The count is one less than the number of entries, so 0 still reads one. The second condition
  // keeps writes within kMaxCpbCount entries whatever the caller passes.
  for (uint32_t i = 0; i <= cpb_cnt_minus1 && i < kMaxCpbCount; ++i) {
    entries[i].bit_rate_value_minus1 = r.ReadUE();
    entries[i].cpb_size_value_minus1 = r.ReadUE();
    if (sub_pic_hrd_params_present) {
      entries[i].cpb_size_du_value_minus1 = r.ReadUE();
      entries[i].bit_rate_du_value_minus1 = r.ReadUE();
    }
    entries[i].cbr_flag = static_cast<uint8_t>(r.ReadBit());
  }
  return !r.error();
}

bool ParseHrdParameters(BitstreamReader& r, bool common_inf_present, uint32_t max_sub_layers_minus1,
                        HEVCHrdParameters& hrd) {
  if (common_inf_present) {
    hrd.nal_hrd_parameters_present_flag = static_cast<uint8_t>(r.ReadBit());
    hrd.vcl_hrd_parameters_present_flag = static_cast<uint8_t>(r.ReadBit());
    // The lengths and scales are in the stream only when NAL or VCL parameters are; otherwise the
    // fields keep the values that hrd had on entry.
    if (hrd.nal_hrd_parameters_present_flag || hrd.vcl_hrd_parameters_present_flag) {
      hrd.sub_pic_hrd_params_present_flag = static_cast<uint8_t>(r.ReadBit());
      if (hrd.sub_pic_hrd_params_present_flag) {
        hrd.tick_divisor_minus2 = static_cast<uint8_t>(r.ReadBits(8));
        hrd.du_cpb_removal_delay_increment_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
        hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = static_cast<uint8_t>(r.ReadBit());
        hrd.dpb_output_delay_du_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
      }
      hrd.bit_rate_scale = static_cast<uint8_t>(r.ReadBits(4));
      hrd.cpb_size_scale = static_cast<uint8_t>(r.ReadBits(4));
      if (hrd.sub_pic_hrd_params_present_flag) hrd.cpb_size_du_scale = static_cast<uint8_t>(r.ReadBits(4));
      hrd.initial_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
      hrd.au_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
      hrd.dpb_output_delay_length_minus1 = static_cast<uint8_t>(r.ReadBits(5));
    }
  }
  for (uint32_t i = 0; i <= max_sub_layers_minus1 && i < kMaxSubLayers; ++i) {
    HEVCSubLayerHrd& layer = hrd.sub_layers[i];
    layer.fixed_pic_rate_general_flag = static_cast<uint8_t>(r.ReadBit());
    // A rate fixed in general is also fixed within the sequence, so the second flag is then
    // inferred as 1 and takes no bit from the stream.
    layer.fixed_pic_rate_within_cvs_flag = layer.fixed_pic_rate_general_flag ? 1 : static_cast<uint8_t>(r.ReadBit());
    if (layer.fixed_pic_rate_within_cvs_flag)
      layer.elemental_duration_in_tc_minus1 = r.ReadUE();
    else
      layer.low_delay_hrd_flag = static_cast<uint8_t>(r.ReadBit());
    // A low-delay sub-layer carries no count, and cpb_cnt_minus1 keeps its earlier value.
    if (!layer.low_delay_hrd_flag) layer.cpb_cnt_minus1 = r.ReadUE();
    // Checked before the entry lists are read; a larger count would make the parser stop short of
    // the list's end and misread what follows.
    if (r.error() || layer.cpb_cnt_minus1 >= kMaxCpbCount) return false;
    const bool sub_pic = hrd.sub_pic_hrd_params_present_flag;
    // The NAL list precedes the VCL list in the stream, and both use the same count.
    if (hrd.nal_hrd_parameters_present_flag &&
        !ParseSubLayerHrdParameters(r, layer.cpb_cnt_minus1, sub_pic, layer.nal_cpb))
      return false;
    if (hrd.vcl_hrd_parameters_present_flag &&
        !ParseSubLayerHrdParameters(r, layer.cpb_cnt_minus1, sub_pic, layer.vcl_cpb))
      return false;
  }
  return !r.error();
}

// Nothing is kept, but the lists have variable length, so they must be walked to find the field
// behind them.
bool SkipScalingListData(BitstreamReader& r) {
  for (uint32_t size_id = 0; size_id < 4; ++size_id) {
    const uint32_t matrices = size_id == 3 ? 2 : 6;
    for (uint32_t matrix = 0; matrix < matrices && !r.error(); ++matrix) {
      // A clear flag means the list is predicted from another one: a single delta is coded and no
      // coefficients follow.
      if (!r.ReadBit()) {  // scaling_list_pred_mode_flag
        r.ReadUE();        // scaling_list_pred_matrix_id_delta
        continue;
      }
      // This gives 16 coefficients for size_id 0 and 64 for size_id 1; sizes 2 and 3 would give
      // 256 and 1024 but are capped at 64, with a separate DC value read below.
      const uint32_t coefficients = std::min(64u, 1u << (4 + 2 * size_id));
      if (size_id > 1) r.ReadSE();  // scaling_list_dc_coef_minus8
      for (uint32_t i = 0; i < coefficients; ++i) r.ReadSE();
    }
  }
  return !r.error();
}

bool THEVCHdrVPS::ParseBits(BitstreamReader& r) {
  Reset();
  if (!ParseHeaderOfType(r, kNalVps)) return false;
  return Conclude(ParsePayload(r));
}

ParseResult THEVCHdrVPS::ParsePayload(BitstreamReader& r) {
  vps_video_parameter_set_id = static_cast<uint8_t>(r.ReadBits(4));
  if (r.ReadBits(2) != 3) return SPL::FailureOf(r);  // vps_reserved_three_2bits
  vps_max_layers_minus1 = static_cast<uint8_t>(r.ReadBits(6));
  vps_max_sub_layers_minus1 = static_cast<uint8_t>(r.ReadBits(3));
  vps_temporal_id_nesting_flag = static_cast<uint8_t>(r.ReadBit());
  // Only single-layer streams pass. Excluding 7 keeps the sub-layer count within 7, and a stream
  // with one sub-layer must have the nesting flag set.
  if (r.error() || vps_max_layers_minus1 != 0 || vps_max_sub_layers_minus1 == 7 ||
      (vps_max_sub_layers_minus1 == 0 && !vps_temporal_id_nesting_flag))
    return SPL::FailureOf(r);
  if (r.ReadBits(16) != 0xFFFF) return SPL::FailureOf(r);  // vps_reserved_0xffff_16bits
  HEVCProfileTierLevel ptl;
  if (!ParseProfileTierLevel(r, vps_max_sub_layers_minus1, ptl)) return SPL::FailureOf(r);
  profile_tier_level = ptl;

  vps_sub_layer_ordering_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  // With the flag clear only the highest sub-layer is coded. For vps_max_sub_layers_minus1 of 2
  // the list then gets one entry, at index 0, so an index into it is not always a sub-layer
  // number.
  for (uint32_t i = vps_sub_layer_ordering_info_present_flag ? 0 : vps_max_sub_layers_minus1;
       i <= vps_max_sub_layers_minus1; ++i) {
    HEVCSubLayerOrdering ordering;
    ordering.vps_max_dec_pic_buffering_minus1 = r.ReadUE();
    ordering.vps_max_num_reorder_pics = r.ReadUE();
    ordering.vps_max_latency_increase_plus1 = r.ReadUE();
    sub_layer_ordering.push_back(ordering);
  }
  vps_max_layer_id = static_cast<uint8_t>(r.ReadBits(6));
  vps_num_layer_sets_minus1 = r.ReadUE();
  if (r.error() || vps_num_layer_sets_minus1 >= kMaxLayerSets) return SPL::FailureOf(r);
  // Set 0 has no flags in the stream, so the loop starts at 1. Each further set has one flag per
  // layer id from 0 to vps_max_layer_id: with an id of 3, 4 bits are skipped per set.
  for (uint32_t i = 1; i <= vps_num_layer_sets_minus1 && !r.error(); ++i) r.SkipBits(vps_max_layer_id + 1u);

  vps_timing_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (vps_timing_info_present_flag) {
    vps_num_units_in_tick = r.ReadBits(32);
    vps_time_scale = r.ReadBits(32);
    vps_poc_proportional_to_timing_flag = static_cast<uint8_t>(r.ReadBit());
    if (vps_poc_proportional_to_timing_flag) vps_num_ticks_poc_diff_one_minus1 = r.ReadUE();
    vps_num_hrd_parameters = r.ReadUE();
    if (r.error() || vps_num_hrd_parameters > kMaxHrdParameters) return SPL::FailureOf(r);
    for (uint32_t i = 0; i < vps_num_hrd_parameters && !r.error(); ++i) {
      HEVCHrdParameters hrd;
      // ParseHrdParameters writes these lengths only when NAL or VCL parameters are present;
      // zeroing them first makes 0 the stored value when they are absent.
      hrd.initial_cpb_removal_delay_length_minus1 = 0;
      hrd.au_cpb_removal_delay_length_minus1 = 0;
      hrd.dpb_output_delay_length_minus1 = 0;
      hrd.hrd_layer_set_idx = r.ReadUE();
      // The first record has no flag in the stream and always carries the common part.
      hrd.cprms_present_flag = i == 0 ? 1 : static_cast<uint8_t>(r.ReadBit());
      const bool parsed = ParseHrdParameters(r, hrd.cprms_present_flag, vps_max_sub_layers_minus1, hrd);
      // Appended before the result is tested, so after a failure the list ends with the partly
      // read record.
      hrd_parameters.push_back(hrd);
      if (!parsed) return SPL::FailureOf(r);
    }
  }
  vps_extension_flag = static_cast<uint8_t>(r.ReadBit());
  return SPL::EndOf(r);
}

bool THEVCHdrSPS::ParseBits(BitstreamReader& r) {
  Reset();
  if (!ParseHeaderOfType(r, kNalSps)) return false;
  return Conclude(ParsePayload(r));
}

ParseResult THEVCHdrSPS::ParsePayload(BitstreamReader& r) {
  sps_video_parameter_set_id = static_cast<uint8_t>(r.ReadBits(4));
  sps_max_sub_layers_minus1 = static_cast<uint8_t>(r.ReadBits(3));
  sps_temporal_id_nesting_flag = static_cast<uint8_t>(r.ReadBit());
  if (r.error() || sps_max_sub_layers_minus1 == 7 || (sps_max_sub_layers_minus1 == 0 && !sps_temporal_id_nesting_flag))
    return SPL::FailureOf(r);
  HEVCProfileTierLevel ptl;
  if (!ParseProfileTierLevel(r, sps_max_sub_layers_minus1, ptl)) return SPL::FailureOf(r);
  profile_tier_level = ptl;

  sps_seq_parameter_set_id = r.ReadUE();
  // The upper bound also lets the detector narrow the id to 16 bits without loss.
  if (r.error() || sps_seq_parameter_set_id > 15) return SPL::FailureOf(r);
  chroma_format_idc = r.ReadUE();
  if (r.error() || chroma_format_idc > 3) return SPL::FailureOf(r);
  // The bit exists only for 4:4:4 video; reading it for other formats would shift the picture size
  // and all that follows.
  if (chroma_format_idc == 3) separate_colour_plane_flag = static_cast<uint8_t>(r.ReadBit());
  pic_width_in_luma_samples = r.ReadUE();
  pic_height_in_luma_samples = r.ReadUE();
  if (r.error() || pic_width_in_luma_samples == 0 || pic_height_in_luma_samples == 0) return SPL::FailureOf(r);
  conformance_window_flag = static_cast<uint8_t>(r.ReadBit());
  // Offsets are kept as coded, in chroma sample units. In 4:2:0 a coded height of 1088 with a
  // bottom offset of 4 loses 4 * 2 = 8 rows and shows 1080.
  if (conformance_window_flag) {
    conf_win_left_offset = r.ReadUE();
    conf_win_right_offset = r.ReadUE();
    conf_win_top_offset = r.ReadUE();
    conf_win_bottom_offset = r.ReadUE();
  }
  bit_depth_luma_minus8 = r.ReadUE();
  bit_depth_chroma_minus8 = r.ReadUE();
  log2_max_pic_order_cnt_lsb_minus4 = r.ReadUE();
  sps_sub_layer_ordering_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  // These ranges mean bit depths of 8 to 14 and a picture order count LSB of 4 to 16 bits. The LSB
  // length sets a skip width further down.
  if (r.error() || bit_depth_luma_minus8 > 6 || bit_depth_chroma_minus8 > 6 || log2_max_pic_order_cnt_lsb_minus4 > 12)
    return SPL::FailureOf(r);
  for (uint32_t i = sps_sub_layer_ordering_info_present_flag ? 0 : sps_max_sub_layers_minus1;
       i <= sps_max_sub_layers_minus1; ++i) {
    r.ReadUE();  // sps_max_dec_pic_buffering_minus1
    r.ReadUE();  // sps_max_num_reorder_pics
    r.ReadUE();  // sps_max_latency_increase_plus1
  }
  log2_min_luma_coding_block_size_minus3 = r.ReadUE();
  log2_diff_max_min_luma_coding_block_size = r.ReadUE();
  log2_min_luma_transform_block_size_minus2 = r.ReadUE();
  log2_diff_max_min_luma_transform_block_size = r.ReadUE();
  // The sum is taken in 64 bits because two large codes could wrap in 32 and pass. Values 0 and 3
  // give 0 + 3 + 3 = 6, a 64x64 coding tree block, the largest accepted.
  if (r.error() ||
      uint64_t{log2_min_luma_coding_block_size_minus3} + 3 + log2_diff_max_min_luma_coding_block_size > kMaxCtbLog2Size)
    return SPL::FailureOf(r);
  r.ReadUE();  // max_transform_hierarchy_depth_inter
  r.ReadUE();  // max_transform_hierarchy_depth_intra
  // The order of the operands matters: the second bit, telling whether list data follows, is in
  // the stream only when scaling lists are enabled, and the data only when both bits are set.
  if (r.ReadBit() && r.ReadBit() && !SkipScalingListData(r)) return SPL::FailureOf(r);
  r.SkipBits(2);      // amp_enabled_flag, sample_adaptive_offset_enabled_flag
  if (r.ReadBit()) {  // pcm_enabled_flag
    r.SkipBits(8);    // pcm_sample_bit_depth_luma_minus1, pcm_sample_bit_depth_chroma_minus1
    r.ReadUE();
    r.ReadUE();
    r.SkipBits(1);
  }
  if (const ParseResult sets = ParseShortTermRefPicSets(r); sets != ParseResult::kValid) return sets;
  if (r.ReadBit()) {  // long_term_ref_pics_present_flag
    const uint32_t count = r.ReadUE();
    if (r.error() || count > kMaxLongTermRefPicsSps) return SPL::FailureOf(r);
    // Each entry is an LSB of the length read above plus one flag: with
    // log2_max_pic_order_cnt_lsb_minus4 of 4, that is 8 + 1 = 9 bits.
    for (uint32_t i = 0; i < count; ++i) r.SkipBits(log2_max_pic_order_cnt_lsb_minus4 + 4 + 1);
  }
  r.SkipBits(2);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
  vui_parameters_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (vui_parameters_present_flag) {
    if (const ParseResult vui = ParseVui(r); vui != ParseResult::kValid) return vui;
  }
  return SPL::EndOf(r);
}

// 7.3.7 st_ref_pic_set() for every set of the sequence parameter set; only NumDeltaPocs is kept, for the sets
// predicted from it.
ParseResult THEVCHdrSPS::ParseShortTermRefPicSets(BitstreamReader& r) {
  const uint32_t sets = r.ReadUE();
  // The limit is also the size of num_delta_pocs, so idx stays inside the array.
  if (r.error() || sets > kMaxShortTermRefPicSets) return SPL::FailureOf(r);
  uint32_t num_delta_pocs[kMaxShortTermRefPicSets] = {};
  for (uint32_t idx = 0; idx < sets && !r.error(); ++idx) {
    // The first set has nothing to be predicted from; the short circuit leaves the reader
    // untouched for it.
    const bool predicted = idx > 0 && r.ReadBit();  // inter_ref_pic_set_prediction_flag
    if (predicted) {
      r.SkipBits(1);  // delta_rps_sign
      r.ReadUE();     // abs_delta_rps_minus1
      // The reference is the set just before, and it yields one entry more than it has deltas. If
      // that set has 2, three entries are read; the bits 1, then 0 1, then 0 0 count as used, kept
      // and dropped, which makes 2 deltas for this set.
      for (uint32_t j = 0; j <= num_delta_pocs[idx - 1] && !r.error(); ++j) {
        const bool used_by_curr_pic = r.ReadBit();
        // The second flag is coded only when the first is 0 and otherwise counts as set.
        const bool use_delta = used_by_curr_pic || r.ReadBit();
        if (used_by_curr_pic || use_delta) ++num_delta_pocs[idx];
      }
    } else {
      const uint32_t negative = r.ReadUE();
      const uint32_t positive = r.ReadUE();
      // Checking both before adding keeps the sum at 32 or less, so it cannot wrap.
      if (r.error() || negative > kMaxDeltaPocs || positive > kMaxDeltaPocs) return SPL::FailureOf(r);
      num_delta_pocs[idx] = negative + positive;
      for (uint32_t i = 0; i < negative + positive && !r.error(); ++i) {
        r.ReadUE();     // delta_poc_sX_minus1
        r.SkipBits(1);  // used_by_curr_pic_sX_flag
      }
    }
  }
  return r.error() ? SPL::FailureOf(r) : ParseResult::kValid;
}

// E.2.1 vui_parameters().
ParseResult THEVCHdrSPS::ParseVui(BitstreamReader& r) {
  aspect_ratio_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (aspect_ratio_info_present_flag) {
    aspect_ratio_idc = static_cast<uint8_t>(r.ReadBits(8));
    // Only this value is followed by an explicit width and height; other values stand for a ratio
    // by themselves and leave sar_width and sar_height untouched.
    if (aspect_ratio_idc == 255) {  // EXTENDED_SAR
      sar_width = static_cast<uint16_t>(r.ReadBits(16));
      sar_height = static_cast<uint16_t>(r.ReadBits(16));
    }
  }
  overscan_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (overscan_info_present_flag) overscan_appropriate_flag = static_cast<uint8_t>(r.ReadBit());
  video_signal_type_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (video_signal_type_present_flag) {
    video_format = r.ReadBits(3);
    video_full_range_flag = static_cast<uint8_t>(r.ReadBit());
    colour_description_present_flag = static_cast<uint8_t>(r.ReadBit());
    if (colour_description_present_flag) {
      colour_primaries = static_cast<uint8_t>(r.ReadBits(8));
      transfer_characteristics = static_cast<uint8_t>(r.ReadBits(8));
      matrix_coeffs = static_cast<uint8_t>(r.ReadBits(8));
    }
  }
  chroma_loc_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (chroma_loc_info_present_flag) {
    chroma_sample_loc_type_top_field = r.ReadUE();
    chroma_sample_loc_type_bottom_field = r.ReadUE();
    if (r.error() || chroma_sample_loc_type_top_field > 5 || chroma_sample_loc_type_bottom_field > 5)
      return SPL::FailureOf(r);
  }
  neutral_chroma_indication_flag = static_cast<uint8_t>(r.ReadBit());
  field_seq_flag = static_cast<uint8_t>(r.ReadBit());
  frame_field_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  default_display_window_flag = static_cast<uint8_t>(r.ReadBit());
  if (default_display_window_flag) {
    def_disp_win_left_offset = r.ReadUE();
    def_disp_win_right_offset = r.ReadUE();
    def_disp_win_top_offset = r.ReadUE();
    def_disp_win_bottom_offset = r.ReadUE();
  }
  vui_timing_info_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (vui_timing_info_present_flag) {
    vui_num_units_in_tick = r.ReadBits(32);
    vui_time_scale = r.ReadBits(32);
    // The picture rate follows from the ratio of the two, such as 60000 / 1001 for about 59.94, so
    // zero in either has no meaning.
    if (r.error() || vui_num_units_in_tick == 0 || vui_time_scale == 0) return SPL::FailureOf(r);
    vui_poc_proportional_to_timing_flag = static_cast<uint8_t>(r.ReadBit());
    if (vui_poc_proportional_to_timing_flag) vui_num_ticks_poc_diff_one_minus1 = r.ReadUE();
    vui_hrd_parameters_present_flag = static_cast<uint8_t>(r.ReadBit());
    if (vui_hrd_parameters_present_flag) {
      HEVCHrdParameters parameters;
      // Here the common part is always present. The result goes through a local record, so hrd is
      // set only after a complete parse.
      if (!ParseHrdParameters(r, true, sps_max_sub_layers_minus1, parameters)) return SPL::FailureOf(r);
      hrd = parameters;
    }
  }
  bitstream_restriction_flag = static_cast<uint8_t>(r.ReadBit());
  if (bitstream_restriction_flag) {
    tiles_fixed_structure_flag = static_cast<uint8_t>(r.ReadBit());
    motion_vectors_over_pic_boundaries_flag = static_cast<uint8_t>(r.ReadBit());
    restricted_ref_pic_lists_flag = static_cast<uint8_t>(r.ReadBit());
    min_spatial_segmentation_idc = r.ReadUE();
    max_bytes_per_pic_denom = r.ReadUE();
    max_bits_per_min_cu_denom = r.ReadUE();
    log2_max_mv_length_horizontal = r.ReadUE();
    log2_max_mv_length_vertical = r.ReadUE();
    if (r.error() || log2_max_mv_length_horizontal > 16 || log2_max_mv_length_vertical > 15) return SPL::FailureOf(r);
  }
  return SPL::EndOf(r);
}

bool THEVCHdrPPS::ParseBits(BitstreamReader& r) {
  Reset();
  if (!ParseHeaderOfType(r, kNalPps)) return false;
  return Conclude(ParsePayload(r));
}

// Most values are stored as read and judged together by CheckRanges at the end. The tile counts
// are the exception, since they control loops that append to lists.
ParseResult THEVCHdrPPS::ParsePayload(BitstreamReader& r) {
  pps_pic_parameter_set_id = r.ReadUE();
  pps_seq_parameter_set_id = r.ReadUE();
  dependent_slice_segments_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  output_flag_present_flag = static_cast<uint8_t>(r.ReadBit());
  num_extra_slice_header_bits = static_cast<uint8_t>(r.ReadBits(3));
  sign_data_hiding_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  cabac_init_present_flag = static_cast<uint8_t>(r.ReadBit());
  num_ref_idx_l0_default_active_minus1 = r.ReadUE();
  num_ref_idx_l1_default_active_minus1 = r.ReadUE();
  init_qp_minus26 = r.ReadSE();
  constrained_intra_pred_flag = static_cast<uint8_t>(r.ReadBit());
  transform_skip_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  cu_qp_delta_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  if (cu_qp_delta_enabled_flag) diff_cu_qp_delta_depth = r.ReadUE();
  pps_cb_qp_offset = r.ReadSE();
  pps_cr_qp_offset = r.ReadSE();
  pps_slice_chroma_qp_offsets_present_flag = static_cast<uint8_t>(r.ReadBit());
  weighted_pred_flag = static_cast<uint8_t>(r.ReadBit());
  weighted_bipred_flag = static_cast<uint8_t>(r.ReadBit());
  transquant_bypass_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  tiles_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  entropy_coding_sync_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  if (tiles_enabled_flag) {
    num_tile_columns_minus1 = r.ReadUE();
    num_tile_rows_minus1 = r.ReadUE();
    if (r.error() || num_tile_columns_minus1 >= kMaxTileColumnsOrRows || num_tile_rows_minus1 >= kMaxTileColumnsOrRows)
      return SPL::FailureOf(r);
    uniform_spacing_flag = static_cast<uint8_t>(r.ReadBit());
    if (!uniform_spacing_flag) {
      // The size of the last column or row is not coded: three columns (num_tile_columns_minus1 of
      // 2) give two widths, and the third takes the rest of the picture.
      for (uint32_t i = 0; i < num_tile_columns_minus1; ++i) column_width_minus1.push_back(r.ReadUE());
      for (uint32_t i = 0; i < num_tile_rows_minus1; ++i) row_height_minus1.push_back(r.ReadUE());
    }
    loop_filter_across_tiles_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  }
  pps_loop_filter_across_slices_enabled_flag = static_cast<uint8_t>(r.ReadBit());
  deblocking_filter_control_present_flag = static_cast<uint8_t>(r.ReadBit());
  if (deblocking_filter_control_present_flag) {
    deblocking_filter_override_enabled_flag = static_cast<uint8_t>(r.ReadBit());
    pps_deblocking_filter_disabled_flag = static_cast<uint8_t>(r.ReadBit());
    // The offsets are coded only while the filter stays on.
    if (!pps_deblocking_filter_disabled_flag) {
      pps_beta_offset_div2 = r.ReadSE();
      pps_tc_offset_div2 = r.ReadSE();
    }
  }
  pps_scaling_list_data_present_flag = static_cast<uint8_t>(r.ReadBit());
  // Tested before the ranges, so that a read error is reported through FailureOf and not judged by
  // field values. Parsing stops at the scaling list flag, and bits may remain behind it.
  if (r.error()) return SPL::FailureOf(r);
  return CheckRanges() ? ParseResult::kValid : ParseResult::kInvalid;
}

// Unsigned fields need only an upper bound. The lowest init_qp_minus26 depends on the luma bit
// depth, which belongs to the sequence parameter set, so the widest range is used: 14 bits give
// -(26 + 6 * 6) = -62.
bool THEVCHdrPPS::CheckRanges() const {
  return pps_pic_parameter_set_id <= 63 && pps_seq_parameter_set_id <= 15 &&
         num_ref_idx_l0_default_active_minus1 <= 14 && num_ref_idx_l1_default_active_minus1 <= 14 &&
         init_qp_minus26 >= -62 && init_qp_minus26 <= 25 && pps_cb_qp_offset >= -12 && pps_cb_qp_offset <= 12 &&
         pps_cr_qp_offset >= -12 && pps_cr_qp_offset <= 12;
}

}  // namespace SPL_HEVC

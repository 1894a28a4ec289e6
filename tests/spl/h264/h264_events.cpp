/*
 * Turns parsed H.264 headers into lists of named values. H264Events hands the stream and its cuts
 * to RecordEvents along with the processor and recorder types. Describe then finds out which
 * header an event carries and fills the record, mostly through the H264Fields overload for that
 * header. Slices need more than their own header: Describe follows their ids to the parameter sets
 * held by the consumer, so those sets must be stored before the slice is described.
 */
#include "tests/spl/h264/h264_events.h"

namespace qva::test {

using namespace SPL_H264;

namespace {

// Appends to the caller's list, and serves both the NAL and the VCL parameters, which share one
// struct and one set of names.
void AddHrd(FieldList& f, const H264HrdParameters& hrd) {
  f.insert(f.end(), {{"cpb_cnt_minus1", hrd.cpb_cnt_minus1},
                     {"bit_rate_scale", hrd.bit_rate_scale},
                     {"cpb_size_scale", hrd.cpb_size_scale}});
  // The count is stored minus one, so the loop includes it: cpb_cnt_minus1 of 0 still lists one
  // entry, "[0]". The second bound keeps the index inside the arrays when the count is larger than
  // they can hold.
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1 && i < kMaxCpbCount; ++i) {
    const std::string index = "[" + std::to_string(i) + "]";
    f.insert(f.end(), {{"bit_rate_value_minus1" + index, hrd.bit_rate_value_minus1[i]},
                       {"cpb_size_value_minus1" + index, hrd.cpb_size_value_minus1[i]},
                       {"cbr_flag" + index, hrd.cbr_flag[i]}});
  }
  f.insert(f.end(), {{"initial_cpb_removal_delay_length_minus1", hrd.initial_cpb_removal_delay_length_minus1},
                     {"cpb_removal_delay_length_minus1", hrd.cpb_removal_delay_length_minus1},
                     {"dpb_output_delay_length_minus1", hrd.dpb_output_delay_length_minus1},
                     {"time_offset_length", hrd.time_offset_length}});
}

}  // namespace

// Lists nearly everything without asking whether the stream carried it, unlike the slice overload.
// An element that was absent appears with whatever value the struct holds. The comparison with the
// trace tolerates this because it skips names the trace lacks.
FieldList H264Fields(const H264HdrSeqParSet& s) {
  FieldList f = {
      {"nal_ref_idc", s.nal_ref_idc},
      {"nal_unit_type", s.nal_unit_type},
      {"profile_idc", s.profile_idc},
      {"constraint_set0_flag", s.constraint_set0_flag},
      {"constraint_set1_flag", s.constraint_set1_flag},
      {"constraint_set2_flag", s.constraint_set2_flag},
      {"constraint_set3_flag", s.constraint_set3_flag},
      {"constraint_set4_flag", s.constraint_set4_flag},
      {"constraint_set5_flag", s.constraint_set5_flag},
      {"level_idc", s.level_idc},
      {"seq_parameter_set_id", s.seq_parameter_set_id},
      {"chroma_format_idc", s.chroma_format_idc},
      {"separate_colour_plane_flag", s.separate_colour_plane_flag},
      {"bit_depth_luma_minus8", s.bit_depth_luma_minus8},
      {"bit_depth_chroma_minus8", s.bit_depth_chroma_minus8},
      {"qpprime_y_zero_transform_bypass_flag", s.qpprime_y_zero_transform_bypass_flag},
      {"seq_scaling_matrix_present_flag", s.seq_scaling_matrix_present_flag},
      {"log2_max_frame_num_minus4", s.log2_max_frame_num_minus4},
      {"pic_order_cnt_type", s.pic_order_cnt_type},
      {"log2_max_pic_order_cnt_lsb_minus4", s.log2_max_pic_order_cnt_lsb_minus4},
      {"delta_pic_order_always_zero_flag", s.delta_pic_order_always_zero_flag},
      {"offset_for_non_ref_pic", s.offset_for_non_ref_pic},
      {"offset_for_top_to_bottom_field", s.offset_for_top_to_bottom_field},
      {"num_ref_frames_in_pic_order_cnt_cycle", s.num_ref_frames_in_pic_order_cnt_cycle},
      {"max_num_ref_frames", s.max_num_ref_frames},
      {"gaps_in_frame_num_allowed_flag", s.gaps_in_frame_num_value_allowed_flag},
      {"pic_width_in_mbs_minus1", s.pic_width_in_mbs_minus1},
      {"pic_height_in_map_units_minus1", s.pic_height_in_map_units_minus1},
      {"frame_mbs_only_flag", s.frame_mbs_only_flag},
      {"mb_adaptive_frame_field_flag", s.mb_adaptive_frame_field_flag},
      {"direct_8x8_inference_flag", s.direct_8x8_inference_flag},
      {"frame_cropping_flag", s.frame_cropping_flag},
      {"frame_crop_left_offset", s.frame_crop_left_offset},
      {"frame_crop_right_offset", s.frame_crop_right_offset},
      {"frame_crop_top_offset", s.frame_crop_top_offset},
      {"frame_crop_bottom_offset", s.frame_crop_bottom_offset},
      {"vui_parameters_present_flag", s.vui_parameters_present_flag},
  };
  AddSharedVui(f, s, s.matrix_coefficients);
  f.insert(f.end(), {
                        {"timing_info_present_flag", s.timing_info_present_flag},
                        {"num_units_in_tick", s.num_units_in_tick},
                        {"time_scale", s.time_scale},
                        {"fixed_frame_rate_flag", s.fixed_frame_rate_flag},
                        {"nal_hrd_parameters_present_flag", s.nal_hrd_parameters_present_flag},
                        {"vcl_hrd_parameters_present_flag", s.vcl_hrd_parameters_present_flag},
                        {"low_delay_hrd_flag", s.low_delay_hrd_flag},
                        {"pic_struct_present_flag", s.pic_struct_present_flag},
                        {"bitstream_restriction_flag", s.bitstream_restriction_flag},
                        {"motion_vectors_over_pic_boundaries_flag", s.motion_vectors_over_pic_boundaries_flag},
                        {"max_bytes_per_pic_denom", s.max_bytes_per_pic_denom},
                        {"max_bits_per_mb_denom", s.max_bits_per_mb_denom},
                        {"log2_max_mv_length_horizontal", s.log2_max_mv_length_horizontal},
                        {"log2_max_mv_length_vertical", s.log2_max_mv_length_vertical},
                        {"max_num_reorder_frames", s.max_num_reorder_frames},
                        {"max_dec_frame_buffering", s.max_dec_frame_buffering},
                    });
  // The count comes from the stream, so it is also limited to the number of offsets the struct
  // stores. A count of 3 gives indexes [0] to [2]; a count of 0 adds nothing.
  for (uint32_t i = 0; i < s.num_ref_frames_in_pic_order_cnt_cycle && i < kMaxStoredRefFrameOffsets; ++i)
    f.emplace_back("offset_for_ref_frame[" + std::to_string(i) + "]", s.offset_for_ref_frame[i]);
  if (s.nal_hrd_parameters_present_flag) AddHrd(f, s.nal_hrd);
  // Both sets would be listed under identical names, so the VCL set is added only when there is no
  // NAL set. With both flags on, the list describes the NAL set alone.
  if (s.vcl_hrd_parameters_present_flag && !s.nal_hrd_parameters_present_flag) AddHrd(f, s.vcl_hrd);
  return f;
}

// A fixed list, again without presence checks. Of the slice groups only their number is listed,
// not how they are mapped.
FieldList H264Fields(const H264HdrPictParSet& p) {
  return {
      {"nal_ref_idc", p.nal_ref_idc},
      {"nal_unit_type", p.nal_unit_type},
      {"pic_parameter_set_id", p.pic_parameter_set_id},
      {"seq_parameter_set_id", p.seq_parameter_set_id},
      {"entropy_coding_mode_flag", p.entropy_coding_mode_flag},
      {"bottom_field_pic_order_in_frame_present_flag", p.bottom_field_pic_order_in_frame_present_flag},
      {"num_slice_groups_minus1", p.num_slice_groups_minus1},
      {"num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1},
      {"num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1},
      {"weighted_pred_flag", p.weighted_pred_flag},
      {"weighted_bipred_idc", p.weighted_bipred_idc},
      {"pic_init_qp_minus26", p.pic_init_qp_minus26},
      {"pic_init_qs_minus26", p.pic_init_qs_minus26},
      {"chroma_qp_index_offset", p.chroma_qp_index_offset},
      {"deblocking_filter_control_present_flag", p.deblocking_filter_control_present_flag},
      {"constrained_intra_pred_flag", p.constrained_intra_pred_flag},
      {"redundant_pic_cnt_present_flag", p.redundant_pic_cnt_present_flag},
  };
}

// Only the elements that this slice carries: the record keeps earlier values for the others.
FieldList H264Fields(const H264HdrSlice& s, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps) {
  const int type = s.slice_type % 5;  // 0 P, 1 B, 2 I, 3 SP, 4 SI
  FieldList f = {{"nal_ref_idc", s.nal_ref_idc},
                 {"nal_unit_type", s.nal_unit_type},
                 {"first_mb_in_slice", s.first_mb_in_slice},
                 {"slice_type", s.slice_type},
                 {"pic_parameter_set_id", s.pic_parameter_set_id},
                 {"frame_num", s.frame_num},
                 {"slice_qp_delta", s.slice_qp_delta}};
  // A sequence of frame macroblocks only has no field pictures, and its slices do not carry this
  // flag.
  if (!sps.frame_mbs_only_flag) f.emplace_back("field_pic_flag", s.field_pic_flag);
  if (s.field_pic_flag) f.emplace_back("bottom_field_flag", s.bottom_field_flag);
  if (IsIdrPicture(s)) f.emplace_back("idr_pic_id", s.idr_pic_id);
  // The low bits of the order count are coded only for type 0. The bottom field's delta needs a
  // frame picture as well, since a single field has no second field to offset.
  if (sps.pic_order_cnt_type == 0) {
    f.emplace_back("pic_order_cnt_lsb", s.pic_order_cnt_lsb);
    if (pps.bottom_field_pic_order_in_frame_present_flag && !s.field_pic_flag)
      f.emplace_back("delta_pic_order_cnt_bottom", s.delta_pic_order_cnt_bottom);
  }
  if (type == 1) f.emplace_back("direct_spatial_mv_pred_flag", s.direct_spatial_mv_pred_flag);
  // P, B and SP slices predict from list 0, and only B slices also use list 1. Without the
  // override flag the slice carries no counts and the defaults of the picture parameter set apply.
  if (type == 0 || type == 1 || type == 3) {
    f.emplace_back("num_ref_idx_active_override_flag", s.num_ref_idx_active_override_flag);
    if (s.num_ref_idx_active_override_flag)
      f.emplace_back("num_ref_idx_l0_active_minus1", s.num_ref_idx_l0_active_minus1);
    if (s.num_ref_idx_active_override_flag && type == 1)
      f.emplace_back("num_ref_idx_l1_active_minus1", s.num_ref_idx_l1_active_minus1);
  }
  if (type != 2 && type != 4) f.emplace_back("ref_pic_list_modification_flag_l0", s.ref_pic_list_modification_flag_l0);
  if (type == 1) f.emplace_back("ref_pic_list_modification_flag_l1", s.ref_pic_list_modification_flag_l1);
  // Explicit weights are coded for P and SP slices when the flag is set, and for B slices only
  // when weighted_bipred_idc is 1. With 2 the weights are derived from order counts, so the slice
  // carries no table.
  if ((pps.weighted_pred_flag && (type == 0 || type == 3)) || (pps.weighted_bipred_idc == 1 && type == 1)) {
    f.emplace_back("luma_log2_weight_denom", s.luma_log2_weight_denom);
    // ChromaArrayType is 0 for monochrome and for separately coded colour planes, where a slice
    // has no chroma weights.
    if (ChromaArrayType(sps) != 0) f.emplace_back("chroma_log2_weight_denom", s.chroma_log2_weight_denom);
  }
  // Reference marking has two forms: IDR pictures carry these two flags, other reference pictures
  // the adaptive marking flag. With nal_ref_idc 0 the slice has neither.
  if (s.nal_ref_idc != 0 && IsIdrPicture(s)) {
    f.emplace_back("no_output_of_prior_pics_flag", s.no_output_of_prior_pics_flag);
    f.emplace_back("long_term_reference_flag", s.long_term_reference_flag);
  } else if (s.nal_ref_idc != 0) {
    f.emplace_back("adaptive_ref_pic_marking_mode_flag", s.adaptive_ref_pic_marking_mode_flag);
  }
  if (pps.entropy_coding_mode_flag && type != 2 && type != 4) f.emplace_back("cabac_init_idc", s.cabac_init_idc);
  if (pps.deblocking_filter_control_present_flag) {
    f.emplace_back("disable_deblocking_filter_idc", s.disable_deblocking_filter_idc);
    // A value of 1 turns the filter off and no offsets follow; 0 and 2 are both followed by them.
    if (s.disable_deblocking_filter_idc != 1) {
      f.emplace_back("slice_alpha_c0_offset_div2", s.slice_alpha_c0_offset_div2);
      f.emplace_back("slice_beta_offset_div2", s.slice_beta_offset_div2);
    }
  }
  return f;
}

FieldList H264Fields(const H264HdrSEI& sei) {
  FieldList f = {{"nal_unit_type", sei.nal_unit_type}};
  // One message can hold several payloads, so this name may occur more than once. The order is
  // kept because the test compares the whole sequence of types.
  for (const uint32_t type : sei.payload_types) f.emplace_back("last_payload_type_byte", type);
  if (sei.HasPayloadType(kSeiBufferingPeriod)) {
    const H264BufferingPeriod& b = sei.buffering_period;
    f.emplace_back("seq_parameter_set_id", b.seq_parameter_set_id);
    // Only the NAL delays are listed. A count of zero leaves just the parameter set id from this
    // payload.
    for (uint32_t i = 0; i < b.nal_cpb_count; ++i) {
      f.emplace_back("initial_cpb_removal_delay[" + std::to_string(i) + "]", b.nal_initial_cpb_removal_delay[i]);
      f.emplace_back("initial_cpb_removal_delay_offset[" + std::to_string(i) + "]",
                     b.nal_initial_cpb_removal_delay_offset[i]);
    }
  }
  if (sei.HasPayloadType(kSeiPicTiming)) {
    const H264PicTiming& t = sei.pic_timing;
    f.insert(f.end(), {{"cpb_removal_delay", t.cpb_removal_delay}, {"dpb_output_delay", t.dpb_output_delay}});
    // Each defined pic_struct value implies at least one clock timestamp, so a count of zero is
    // taken to mean that the element was not coded.
    if (t.clock_timestamp_count != 0) f.emplace_back("pic_struct", t.pic_struct);
  }
  if (sei.HasPayloadType(kSeiRecoveryPoint)) {
    const H264RecoveryPoint& r = sei.recovery_point;
    f.insert(f.end(), {{"recovery_frame_cnt", r.recovery_frame_cnt},
                       {"exact_match_flag", r.exact_match_flag},
                       {"broken_link_flag", r.broken_link_flag},
                       {"changing_slice_group_idc", r.changing_slice_group_idc}});
  }
  return f;
}

// Tries the header types in turn, and the first RecordHeader call that returns true ends the
// search. Slices, filler and prefix units are handled separately below. For an event of none of
// these types nothing is written to the record here.
void H264Recorder::Describe(SPL::BaseEvent* event, NalEvent& record) const {
  // A generic lambda leaves the choice of overload to the header type at each call; the bare name
  // H264Fields would be ambiguous as an argument.
  const auto fields = [](const auto& header) { return H264Fields(header); };
  const auto no_fields = [](const auto&) { return FieldList{}; };
  if (RecordHeader<H264HdrSeqParSet>(event, record, fields) ||
      RecordHeader<H264HdrSubSetSeqParSet>(event, record, fields) ||
      RecordHeader<H264HdrPictParSet>(event, record, fields) || RecordHeader<H264HdrSEI>(event, record, fields) ||
      RecordHeader<H264HdrAccessUD>(event, record, no_fields))
    return;
  if (auto* slice = dynamic_cast<SPL::BaseEventParser<H264HdrSlice>*>(event)) {
    const H264HdrSlice& s = *slice->GetPayload();
    // The slice names only its picture parameter set, which in turn names the sequence parameter
    // set, so the lookups must run in this order.
    const H264HdrPictParSet& p = Consumer().GetPictParSets().at(static_cast<uint16_t>(s.pic_parameter_set_id));
    // Subset sequence parameter sets have their own id space: id 0 can exist in both maps with
    // different contents. Slice extension units refer to the subset map, other slices to the plain
    // one.
    const auto& sps_map =
        s.nal_unit_type == kNalSliceExtension ? Consumer().GetSubSetSeqParSets() : Consumer().GetSeqParSets();
    record.nal_unit_type = s.nal_unit_type;
    record.fields = H264Fields(s, sps_map.at(static_cast<uint16_t>(p.seq_parameter_set_id)), p);
  } else if (dynamic_cast<SPL::BaseEventParser<H264HdrFiller>*>(event)) {
    // The cast only identifies the event. The type comes from the constant, and no fields are
    // filled in.
    record.nal_unit_type = kNalFiller;
  } else if (auto* prefix = dynamic_cast<SPL::BaseEventParser<H264HdrPrefix>*>(event)) {
    record.nal_unit_type = kNalPrefix;
    record.fields = {{"view_id", prefix->GetPayload()->view_id}};
  }
}

std::vector<NalEvent> H264Events(ByteView stream, const std::vector<size_t>& cuts) {
  return RecordEvents<H264ParserProcessor, H264Recorder>(stream, cuts);
}

}  // namespace qva::test

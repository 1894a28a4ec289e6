/*
 * Turns the events of the HEVC parser into plain records of field names and values that tests can
 * compare. HevcEvents runs a stream through the processor with HevcRecorder attached, and Describe
 * finds the header type behind an event and has the matching HevcFields overload list its values.
 * Parameter sets, SEI and delimiters are described from their own header; a slice also needs the
 * sequence parameter set, found through its picture parameter set in the consumer's maps. Optional
 * groups are partly left out when their flag is off, so the length of a list can vary with the
 * stream.
 */
#include "tests/spl/hevc/hevc_events.h"

namespace qva::test {

using namespace SPL_HEVC;

namespace {

// Puts the three NAL unit header values in front, so the lists that use it begin alike. It takes
// the common header type, which lets parameter sets, slices and SEI share it.
void AddHeader(FieldList& f, const THEVCHdrNU& h) {
  f.insert(f.end(), {{"nal_unit_type", h.nal_unit_type},
                     {"nuh_layer_id", h.nuh_layer_id},
                     {"nuh_temporal_id_plus1", h.nuh_temporal_id_plus1}});
}

// Lists the general profile, tier and level, without compatibility flags or sub-layer levels.
// general_level_idc is the coded number, thirty times the level, so 60 stands for level 2.
void AddProfile(FieldList& f, const HEVCProfileTierLevel& p) {
  f.insert(f.end(), {{"general_profile_space", p.general_profile_space},
                     {"general_tier_flag", p.general_tier_flag},
                     {"general_profile_idc", p.general_profile_idc},
                     {"general_progressive_source_flag", p.general_progressive_source_flag},
                     {"general_interlaced_source_flag", p.general_interlaced_source_flag},
                     {"general_non_packed_constraint_flag", p.general_non_packed_constraint_flag},
                     {"general_frame_only_constraint_flag", p.general_frame_only_constraint_flag},
                     {"general_level_idc", p.general_level_idc}});
}

}  // namespace

// Lists a video parameter set in an order of its own: the profile comes near the end, after the
// timing group, and not where the bitstream has it. A comparison that depends on positions has to
// follow this order.
FieldList HevcFields(const THEVCHdrVPS& v) {
  FieldList f;
  AddHeader(f, v);
  f.insert(f.end(), {{"vps_video_parameter_set_id", v.vps_video_parameter_set_id},
                     {"vps_max_layers_minus1", v.vps_max_layers_minus1},
                     {"vps_max_sub_layers_minus1", v.vps_max_sub_layers_minus1},
                     {"vps_temporal_id_nesting_flag", v.vps_temporal_id_nesting_flag},
                     {"vps_sub_layer_ordering_info_present_flag", v.vps_sub_layer_ordering_info_present_flag},
                     {"vps_max_layer_id", v.vps_max_layer_id},
                     {"vps_num_layer_sets_minus1", v.vps_num_layer_sets_minus1},
                     {"vps_timing_info_present_flag", v.vps_timing_info_present_flag},
                     {"vps_extension_flag", v.vps_extension_flag}});
  // Without timing information these elements are not in the stream, so they are omitted and not
  // shown as zeros. The HRD count belongs to the same group; the HRD contents are not listed.
  if (v.vps_timing_info_present_flag) {
    f.insert(f.end(), {{"vps_num_units_in_tick", v.vps_num_units_in_tick},
                       {"vps_time_scale", v.vps_time_scale},
                       {"vps_poc_proportional_to_timing_flag", v.vps_poc_proportional_to_timing_flag},
                       {"vps_num_hrd_parameters", v.vps_num_hrd_parameters}});
  }
  AddProfile(f, v.profile_tier_level);
  // This entry is a count and not a syntax element: it tells how many ordering entries the parser
  // stored, while their values stay out. The cast turns the unsigned size into the signed type of
  // the list.
  f.emplace_back("sub_layer_orderings", static_cast<int64_t>(v.sub_layer_ordering.size()));
  return f;
}

// Lists a sequence parameter set, with the profile right after the NAL unit header. Scaling lists
// and reference picture sets are not shown, so two sets that differ only there give equal lists.
FieldList HevcFields(const THEVCHdrSPS& s) {
  FieldList f;
  AddHeader(f, s);
  AddProfile(f, s.profile_tier_level);
  // The window offsets are listed whether or not conformance_window_flag is set, so for a set
  // without a window they show what the parser left in the fields. Widths and heights are the
  // coded sizes, before any cropping.
  f.insert(f.end(), {
                        {"sps_video_parameter_set_id", s.sps_video_parameter_set_id},
                        {"sps_max_sub_layers_minus1", s.sps_max_sub_layers_minus1},
                        {"sps_temporal_id_nesting_flag", s.sps_temporal_id_nesting_flag},
                        {"sps_seq_parameter_set_id", s.sps_seq_parameter_set_id},
                        {"chroma_format_idc", s.chroma_format_idc},
                        {"separate_colour_plane_flag", s.separate_colour_plane_flag},
                        {"pic_width_in_luma_samples", s.pic_width_in_luma_samples},
                        {"pic_height_in_luma_samples", s.pic_height_in_luma_samples},
                        {"conformance_window_flag", s.conformance_window_flag},
                        {"conf_win_left_offset", s.conf_win_left_offset},
                        {"conf_win_right_offset", s.conf_win_right_offset},
                        {"conf_win_top_offset", s.conf_win_top_offset},
                        {"conf_win_bottom_offset", s.conf_win_bottom_offset},
                        {"bit_depth_luma_minus8", s.bit_depth_luma_minus8},
                        {"bit_depth_chroma_minus8", s.bit_depth_chroma_minus8},
                        {"log2_max_pic_order_cnt_lsb_minus4", s.log2_max_pic_order_cnt_lsb_minus4},
                        {"sps_sub_layer_ordering_info_present_flag", s.sps_sub_layer_ordering_info_present_flag},
                        {"log2_min_luma_coding_block_size_minus3", s.log2_min_luma_coding_block_size_minus3},
                        {"log2_diff_max_min_luma_coding_block_size", s.log2_diff_max_min_luma_coding_block_size},
                        {"log2_min_luma_transform_block_size_minus2", s.log2_min_luma_transform_block_size_minus2},
                        {"log2_diff_max_min_luma_transform_block_size", s.log2_diff_max_min_luma_transform_block_size},
                        {"vui_parameters_present_flag", s.vui_parameters_present_flag},
                    });
  // Leaves before any VUI field, so a set without VUI gives a shorter list in place of default
  // values.
  if (!s.vui_parameters_present_flag) return f;
  // The VUI fields shared with another header type come from a common helper, and those listed
  // after it here are added by hand.
  AddSharedVui(f, s, s.matrix_coeffs);
  // Unlike in the video parameter set, the timing values are listed even if
  // vui_timing_info_present_flag is 0, and the same goes for the values under
  // bitstream_restriction_flag. Read them together with their flags.
  f.insert(f.end(), {
                        {"neutral_chroma_indication_flag", s.neutral_chroma_indication_flag},
                        {"field_seq_flag", s.field_seq_flag},
                        {"frame_field_info_present_flag", s.frame_field_info_present_flag},
                        {"default_display_window_flag", s.default_display_window_flag},
                        {"def_disp_win_left_offset", s.def_disp_win_left_offset},
                        {"def_disp_win_bottom_offset", s.def_disp_win_bottom_offset},
                        {"vui_timing_info_present_flag", s.vui_timing_info_present_flag},
                        {"vui_num_units_in_tick", s.vui_num_units_in_tick},
                        {"vui_time_scale", s.vui_time_scale},
                        {"vui_poc_proportional_to_timing_flag", s.vui_poc_proportional_to_timing_flag},
                        {"vui_hrd_parameters_present_flag", s.vui_hrd_parameters_present_flag},
                        {"bitstream_restriction_flag", s.bitstream_restriction_flag},
                        {"tiles_fixed_structure_flag", s.tiles_fixed_structure_flag},
                        {"motion_vectors_over_pic_boundaries_flag", s.motion_vectors_over_pic_boundaries_flag},
                        {"restricted_ref_pic_lists_flag", s.restricted_ref_pic_lists_flag},
                        {"min_spatial_segmentation_idc", s.min_spatial_segmentation_idc},
                        {"max_bytes_per_pic_denom", s.max_bytes_per_pic_denom},
                        {"max_bits_per_min_cu_denom", s.max_bits_per_min_cu_denom},
                        {"log2_max_mv_length_horizontal", s.log2_max_mv_length_horizontal},
                        {"log2_max_mv_length_vertical", s.log2_max_mv_length_vertical},
                    });
  // Adds the common part of the HRD description only when one was coded. Rates and buffer sizes of
  // the sub-layers are not included, so a difference in them does not show in the record.
  if (s.vui_hrd_parameters_present_flag) {
    const HEVCHrdParameters& h = s.hrd;
    f.insert(f.end(), {{"nal_hrd_parameters_present_flag", h.nal_hrd_parameters_present_flag},
                       {"vcl_hrd_parameters_present_flag", h.vcl_hrd_parameters_present_flag},
                       {"sub_pic_hrd_params_present_flag", h.sub_pic_hrd_params_present_flag},
                       {"bit_rate_scale", h.bit_rate_scale},
                       {"cpb_size_scale", h.cpb_size_scale},
                       {"initial_cpb_removal_delay_length_minus1", h.initial_cpb_removal_delay_length_minus1},
                       {"au_cpb_removal_delay_length_minus1", h.au_cpb_removal_delay_length_minus1},
                       {"dpb_output_delay_length_minus1", h.dpb_output_delay_length_minus1}});
  }
  return f;
}

// Lists a picture parameter set: first the elements shown for every set, then the tile and
// deblocking groups if their flags are on.
FieldList HevcFields(const THEVCHdrPPS& p) {
  FieldList f;
  AddHeader(f, p);
  // Quantizer values keep their coded form and may be negative: init_qp_minus26 of -6 means a
  // starting value of 20. diff_cu_qp_delta_depth appears even when cu_qp_delta_enabled_flag is 0.
  f.insert(f.end(), {
                        {"pps_pic_parameter_set_id", p.pps_pic_parameter_set_id},
                        {"pps_seq_parameter_set_id", p.pps_seq_parameter_set_id},
                        {"dependent_slice_segments_enabled_flag", p.dependent_slice_segments_enabled_flag},
                        {"output_flag_present_flag", p.output_flag_present_flag},
                        {"num_extra_slice_header_bits", p.num_extra_slice_header_bits},
                        {"sign_data_hiding_enabled_flag", p.sign_data_hiding_enabled_flag},
                        {"cabac_init_present_flag", p.cabac_init_present_flag},
                        {"num_ref_idx_l0_default_active_minus1", p.num_ref_idx_l0_default_active_minus1},
                        {"num_ref_idx_l1_default_active_minus1", p.num_ref_idx_l1_default_active_minus1},
                        {"init_qp_minus26", p.init_qp_minus26},
                        {"constrained_intra_pred_flag", p.constrained_intra_pred_flag},
                        {"transform_skip_enabled_flag", p.transform_skip_enabled_flag},
                        {"cu_qp_delta_enabled_flag", p.cu_qp_delta_enabled_flag},
                        {"diff_cu_qp_delta_depth", p.diff_cu_qp_delta_depth},
                        {"pps_cb_qp_offset", p.pps_cb_qp_offset},
                        {"pps_cr_qp_offset", p.pps_cr_qp_offset},
                        {"pps_slice_chroma_qp_offsets_present_flag", p.pps_slice_chroma_qp_offsets_present_flag},
                        {"weighted_pred_flag", p.weighted_pred_flag},
                        {"weighted_bipred_flag", p.weighted_bipred_flag},
                        {"transquant_bypass_enabled_flag", p.transquant_bypass_enabled_flag},
                        {"tiles_enabled_flag", p.tiles_enabled_flag},
                        {"entropy_coding_sync_enabled_flag", p.entropy_coding_sync_enabled_flag},
                        {"pps_loop_filter_across_slices_enabled_flag", p.pps_loop_filter_across_slices_enabled_flag},
                        {"deblocking_filter_control_present_flag", p.deblocking_filter_control_present_flag},
                        {"pps_scaling_list_data_present_flag", p.pps_scaling_list_data_present_flag},
                    });
  // The tile counts are one less than the real numbers, so 3 and 1 mean four columns and two rows.
  // Explicit column widths and row heights are not listed, even when uniform_spacing_flag is 0.
  if (p.tiles_enabled_flag) {
    f.insert(f.end(), {{"num_tile_columns_minus1", p.num_tile_columns_minus1},
                       {"num_tile_rows_minus1", p.num_tile_rows_minus1},
                       {"uniform_spacing_flag", p.uniform_spacing_flag},
                       {"loop_filter_across_tiles_enabled_flag", p.loop_filter_across_tiles_enabled_flag}});
  }
  if (p.deblocking_filter_control_present_flag) {
    f.insert(f.end(), {{"deblocking_filter_override_enabled_flag", p.deblocking_filter_override_enabled_flag},
                       {"pps_deblocking_filter_disabled_flag", p.pps_deblocking_filter_disabled_flag}});
    // The two offsets are coded only while the filter stays enabled, hence the inverted test
    // inside the group. They are halved values: 2 stands for an offset of 4.
    if (!p.pps_deblocking_filter_disabled_flag)
      f.insert(f.end(),
               {{"pps_beta_offset_div2", p.pps_beta_offset_div2}, {"pps_tc_offset_div2", p.pps_tc_offset_div2}});
  }
  return f;
}

// Only the elements that this segment carries.
FieldList HevcFields(const THEVCHdrSlice& s, const THEVCHdrSPS& sps) {
  // The sequence parameter set is a parameter because the slice alone cannot tell whether a colour
  // plane was coded. It must be the one that was active for this slice.
  FieldList f;
  AddHeader(f, s);
  f.insert(f.end(), {{"first_slice_segment_in_pic_flag", s.first_slice_segment_in_pic_flag},
                     {"slice_pic_parameter_set_id", s.slice_pic_parameter_set_id}});
  // Slices of type 16 and up are random access pictures, and only these carry the flag. For other
  // types the member has no coded value to report.
  if (s.nal_unit_type >= 16) f.emplace_back("no_output_of_prior_pics_flag", s.no_output_of_prior_pics_flag);
  // The first segment of a picture starts at block 0 by definition, so the address is listed only
  // for later segments.
  if (!s.first_slice_segment_in_pic_flag) {
    f.emplace_back("dependent_slice_segment_flag", s.dependent_slice_segment_flag);
    f.emplace_back("slice_segment_address", s.slice_segment_address);
  }
  // A dependent segment has no type or order count of its own, and the header object still holds
  // those of the independent segment before it; listing them would present inherited values as
  // coded ones. The test also runs for first segments, so it relies on the flag being 0 there.
  if (s.dependent_slice_segment_flag) return f;
  f.emplace_back("slice_type", s.slice_type);
  if (sps.separate_colour_plane_flag) f.emplace_back("colour_plane_id", s.colour_plane_id);
  // IDR pictures restart the order count and do not code its low bits, so the entry is missing for
  // both IDR types and not shown as 0.
  if (s.nal_unit_type != kNalIdrWRadl && s.nal_unit_type != kNalIdrNLp)
    f.emplace_back("slice_pic_order_cnt_lsb", s.slice_pic_order_cnt_lsb);
  return f;
}

// Lists one message type and one size, already summed from their coded bytes. A type coded as FF
// FF 03 appears as 513. The names in the list use underscores, unlike the members they come from.
FieldList HevcFields(const THEVCHdrSEI& sei) {
  FieldList f;
  AddHeader(f, sei);
  f.insert(f.end(), {{"payload_type", sei.payloadType}, {"payload_size", sei.payloadSize}});
  return f;
}

// Fills the record from the header carried by the event. Each RecordHeader call tries one header
// type, and the chain stops at the first match, so at most one list is written.
void HevcRecorder::Describe(SPL::BaseEvent* event, NalEvent& record) const {
  // The generic lambda is instantiated for each header type and so picks the matching HevcFields
  // overload. A new header type needs such an overload with a single parameter, and its own entry
  // in the chain.
  const auto fields = [](const auto& header) { return HevcFields(header); };
  // Delimiters have no HevcFields overload; their list holds just the picture type, without the
  // NAL unit header values that the other lists start with.
  const auto aud_fields = [](const THEVCHdrAUD& aud) { return FieldList{{"pic_type", aud.pic_type}}; };
  if (RecordHeader<THEVCHdrVPS>(event, record, fields) || RecordHeader<THEVCHdrSPS>(event, record, fields) ||
      RecordHeader<THEVCHdrPPS>(event, record, fields) || RecordHeader<THEVCHdrSEI>(event, record, fields) ||
      RecordHeader<THEVCHdrAUD>(event, record, aud_fields))
    return;
  // Slices are handled apart because their overload takes a second argument that has to be looked
  // up first.
  if (auto* slice = dynamic_cast<SPL::BaseEventParser<THEVCHdrSlice>*>(event)) {
    const THEVCHdrSlice& s = *slice->GetPayload();
    // The slice names its PPS, and that PPS names the SPS. The lookup has to happen while the
    // event is being handled, since a later set with the same identifier replaces the map entry.
    // at() throws if an identifier is missing, so a slice without its sets ends the test with an
    // exception instead of a half-filled record.
    const THEVCHdrPPS& p = Consumer().GetPictParSets().at(static_cast<uint16_t>(s.slice_pic_parameter_set_id));
    record.nal_unit_type = s.nal_unit_type;
    record.fields = HevcFields(s, Consumer().GetSeqParSets().at(static_cast<uint16_t>(p.pps_seq_parameter_set_id)));
  }
}

// The entry point for tests: it pairs the HEVC processor with the recorder above and hands the
// stream and the cuts on unchanged. The events come back as records that hold copied values and
// can be compared after the parser is gone.
std::vector<NalEvent> HevcEvents(ByteView stream, const std::vector<size_t>& cuts) {
  return RecordEvents<HEVCParserProcessor, HevcRecorder>(stream, cuts);
}

}  // namespace qva::test

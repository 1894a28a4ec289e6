/*
 * Copies header fields out of the parser's detectors into plain structs that hold no reference to
 * the detector. Each video function casts the init record's descriptor to the detector of its own
 * format, so a null descriptor or one of another format gives nullopt instead of misread fields.
 * The AAC check needs no init record and looks at the bytes of one frame.
 */
#include "mux/stream_headers.h"

#include "mux/consumers/aac_sbr_probe.h"
#include "spl/h264/h264_detector.h"
#include "spl/hevc/hevc_detector.h"
#include "spl/mpeg4/mpeg4_pipeline.h"

namespace qva::mux {

std::optional<AvcSpsFacts> AvcSpsOf(const SPL::init_struct& init) {
  const auto* detector = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(init.descriptor);
  if (!detector) return std::nullopt;
  const SPL_H264::H264HdrSeqParSet& sps = detector->sps;
  AvcSpsFacts facts;
  facts.frame_mbs_only = sps.frame_mbs_only_flag != 0;
  // The aspect ratio fields belong to the VUI part of the set, so both flags must be set. The
  // values below are copied either way; a caller has to test this fact before it uses them.
  facts.aspect_ratio_info_present = sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag;
  facts.aspect_ratio_idc = sps.aspect_ratio_idc;
  facts.sar_width = sps.sar_width;
  facts.sar_height = sps.sar_height;
  return facts;
}

// The first video and sequence parameter sets that detection stored: the configuration record describes them.
std::optional<HevcFacts> HevcHeadersOf(const SPL::init_struct& init) {
  const auto* detector = dynamic_cast<const SPL_HEVC::HEVCStreamDescriptor*>(init.descriptor);
  // Both sets are needed, since begin() of an empty one must not be dereferenced. A stream for
  // which only one kind has been stored so far gives nullopt, not half-filled facts.
  if (!detector || detector->GetVidParSets().empty() || detector->GetSeqParSets().empty()) return std::nullopt;
  const SPL_HEVC::THEVCHdrVPS& vps = detector->GetVidParSets().begin()->second.header;
  const SPL_HEVC::THEVCHdrSPS& sps = detector->GetSeqParSets().begin()->second.header;
  // Profile, tier, level and the source flags are taken from the video parameter set; chroma
  // format, bit depths, sub-layers and aspect ratio come from the sequence parameter set.
  const SPL_HEVC::HEVCProfileTierLevel& ptl = vps.profile_tier_level;
  HevcFacts facts;
  facts.general_profile_space = ptl.general_profile_space;
  facts.general_tier_flag = ptl.general_tier_flag;
  facts.general_profile_idc = ptl.general_profile_idc;
  facts.general_profile_compatibility_flags = ptl.general_profile_compatibility_flags;
  facts.progressive_source_flag = ptl.general_progressive_source_flag;
  facts.interlaced_source_flag = ptl.general_interlaced_source_flag;
  facts.non_packed_constraint_flag = ptl.general_non_packed_constraint_flag;
  facts.frame_only_constraint_flag = ptl.general_frame_only_constraint_flag;
  facts.general_level_idc = ptl.general_level_idc;
  // The narrowing casts lose nothing for values within the HEVC limits: at most 4095 here, 3 for
  // the chroma format and 8 for the bit depths.
  facts.min_spatial_segmentation_idc = uint16_t(sps.min_spatial_segmentation_idc);
  facts.chroma_format_idc = uint8_t(sps.chroma_format_idc);
  facts.bit_depth_luma_minus8 = uint8_t(sps.bit_depth_luma_minus8);
  facts.bit_depth_chroma_minus8 = uint8_t(sps.bit_depth_chroma_minus8);
  facts.sps_max_sub_layers_minus1 = sps.sps_max_sub_layers_minus1;
  facts.sps_temporal_id_nesting_flag = sps.sps_temporal_id_nesting_flag;
  facts.aspect_ratio_info_present = sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag;
  facts.aspect_ratio_idc = sps.aspect_ratio_idc;
  facts.sar_width = sps.sar_width;
  facts.sar_height = sps.sar_height;
  return facts;
}

std::optional<Mpeg4VolFacts> Mpeg4VolOf(const SPL::init_struct& init) {
  const auto* detector = dynamic_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(init.descriptor);
  // A detector can exist before it holds a usable layer header; without this test its unset fields
  // would be handed on as facts.
  if (!detector || !detector->layer.IsValid()) return std::nullopt;
  const SPL_MPEG4::MPEG4HdrVidObjLayer& layer = detector->layer;
  Mpeg4VolFacts facts;
  facts.interlaced = layer.interlaced != 0;
  facts.aspect_ratio_info = layer.aspect_ratio_info;
  facts.par_width = layer.par_width;
  facts.par_height = layer.par_height;
  facts.time_increment_bits = layer.timeIncrementLength;
  return facts;
}

// The qualified name is required: inside qva::mux the plain name finds this span version first and
// hides the one that takes a pointer and a size.
bool AacFrameHasSbr(std::span<const uint8_t> frame) { return qva::AacFrameHasSbr(frame.data(), frame.size()); }

}  // namespace qva::mux

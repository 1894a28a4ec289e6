#include "mux/stream_headers.h"

#include "mux/consumers/aac_sbr_probe.h"
#include "spl/h264/h264_detector.h"
#include "spl/mpeg4/mpeg4_pipeline.h"

namespace qva::mux {

std::optional<AvcSpsFacts> AvcSpsOf(const SPL::init_struct& init) {
  const auto* detector = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(init.descriptor);
  if (!detector) return std::nullopt;
  const SPL_H264::H264HdrSeqParSet& sps = detector->sps;
  AvcSpsFacts facts;
  facts.frame_mbs_only = sps.frame_mbs_only_flag != 0;
  facts.aspect_ratio_info_present = sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag;
  facts.aspect_ratio_idc = sps.aspect_ratio_idc;
  facts.sar_width = sps.sar_width;
  facts.sar_height = sps.sar_height;
  return facts;
}

// The HEVC detector is not part of this build yet.
std::optional<HevcFacts> HevcHeadersOf(const SPL::init_struct&) { return std::nullopt; }

std::optional<Mpeg4VolFacts> Mpeg4VolOf(const SPL::init_struct& init) {
  const auto* detector = dynamic_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(init.descriptor);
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

bool AacFrameHasSbr(std::span<const uint8_t> frame) { return qva::AacFrameHasSbr(frame.data(), frame.size()); }

}  // namespace qva::mux

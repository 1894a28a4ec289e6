// The opener of HEVC video.
#include <algorithm>
#include <cstdint>

#include "mux/consumers/hevc_consumer.h"
#include "mux/parse/format_openers_impl.h"
#include "mux/parse/video_format.h"
#include "spl/hevc/hevc_detector.h"
#include "spl/hevc/hevc_stream.h"

namespace qva {
namespace {

// Recognises HEVC and fills init_ from the first sequence parameter set the descriptor holds, with
// profile and level from the first video parameter set. True means not opened. The pipeline is
// built last, so a stream rejected by the header checks creates no processor or consumer, and what
// the consumer must know is handed over after that.
constexpr uint32_t kHevcType = 13;

// ITU-T H.265 Table 6-1.
uint32_t SubWidthC(const SPL_HEVC::THEVCHdrSPS& sps) {
  // With SubHeightC, the luma samples per offset unit: 4:2:0 gives 2 by 2, 4:2:2 gives 2 by 1, and
  // 4:4:4 or separate planes 1 by 1.
  return (sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2) && !sps.separate_colour_plane_flag ? 2 : 1;
}
uint32_t SubHeightC(const SPL_HEVC::THEVCHdrSPS& sps) {
  return sps.chroma_format_idc == 1 && !sps.separate_colour_plane_flag ? 2 : 1;
}

}  // namespace

bool FormatOpeners::OpenHevc(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_HEVC::HEVCStreamDescriptor>(m, FormatId::kHevc);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, MoreData(m))) return true;
  if (descriptor->GetSeqParSets().empty()) return true;
  const SPL_HEVC::THEVCHdrSPS& sps = descriptor->GetSeqParSets().begin()->second.header;
  if (!sps.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kHevcType;
  if (sps.vui_parameters_present_flag && sps.vui_hrd_parameters_present_flag &&
      sps.hrd.nal_hrd_parameters_present_flag) {
    const SPL_HEVC::HEVCCpbSpec& cpb = sps.hrd.sub_layers[0].nal_cpb[0];
    SetHrdRates(init, cpb.bit_rate_value_minus1, sps.hrd.bit_rate_scale, cpb.cpb_size_value_minus1,
                sps.hrd.cpb_size_scale);
  }
  bool derived = false;
  if (const double ticks = HevcPictureTicks(sps); ticks > 0) {
    // From 27 MHz ticks to 100-ns units: 1,080,000 becomes 400,000, or 25 frames per second.
    init.frame_duration = static_cast<int64_t>(ticks / 2.7);
    init.frame_duration_valid = 1;
  } else {
    init.frame_duration = HostOrDefaultFrameDuration(m.settings_);
    init.frame_duration_valid = 1;
    // Remembered because the consumer that needs the fallback duration doesn't exist yet.
    derived = true;
  }
  // A missing or invalid set doesn't fail the open; profile and level just stay as they were.
  if (!descriptor->GetVidParSets().empty()) {
    const SPL_HEVC::THEVCHdrVPS& vps = descriptor->GetVidParSets().begin()->second.header;
    if (vps.IsValid()) {
      init.profile = vps.profile_tier_level.general_profile_idc;
      init.level = vps.profile_tier_level.general_level_idc;
    }
  }
  init.chroma_format = sps.chroma_format_idc;
  // The conformance window crops the coded picture (7.4.3.2.1).
  const uint64_t crop_x = (uint64_t{sps.conf_win_left_offset} + sps.conf_win_right_offset) * SubWidthC(sps);
  // Summed in 64 bits so that large offsets can't wrap. At 4:2:0 a bottom offset of 4 crops 8
  // lines, turning 1088 into 1080.
  const uint64_t crop_y = (uint64_t{sps.conf_win_top_offset} + sps.conf_win_bottom_offset) * SubHeightC(sps);
  // A crop as large as the picture or larger is ignored, as the unsigned difference would be zero
  // or wrap.
  init.width = crop_x < sps.pic_width_in_luma_samples ? static_cast<uint32_t>(sps.pic_width_in_luma_samples - crop_x)
                                                      : sps.pic_width_in_luma_samples;
  init.height = crop_y < sps.pic_height_in_luma_samples ? static_cast<uint32_t>(sps.pic_height_in_luma_samples - crop_y)
                                                        : sps.pic_height_in_luma_samples;
  if (sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag)
    init.aspect_ratio_code = AspectRatioCode(sps.aspect_ratio_idc, sps.sar_width, sps.sar_height, init.width);
  init.descriptor = descriptor;
  if (CreatePipeline<SPL_HEVC::HEVCParserProcessor, CEventConsumerHEVC>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerHEVC>(m);
  consumer->SetSequence(sps);
  if (derived) consumer->SetFrameDuration(init.frame_duration * 2.7);
  return false;
}

}  // namespace qva

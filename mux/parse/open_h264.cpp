// The opener of H.264 video, and of the MVC view splitter for multiview streams.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "mux/consumers/h264_consumer.h"
#include "mux/consumers/mvc_view_splitter.h"
#include "mux/parse/format_openers_impl.h"
#include "mux/parse/video_format.h"
#include "spl/h264/h264_detector.h"
#include "spl/h264/h264_frame_rect.h"
#include "spl/h264/h264_stream.h"

namespace qva {
namespace {

// Recognises H.264 in the held bytes, builds the processor and consumer pipeline and fills the
// manager's init_ from the sequence parameter set. True means the format was not opened, false
// that init_ is ready to send. Detection leaves the parameter sets in the descriptor; they go to
// the consumer first, and the fields are then read from the set it stored. A valid subset set adds
// the view splitter at the end.
constexpr uint32_t kH264Type = 10;

}  // namespace

bool FormatOpeners::OpenH264(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_H264::H264StreamDescriptor>(m, FormatId::kH264);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, true)) return true;
  if (CreatePipeline<SPL_H264::H264ParserProcessor, CEventConsumerH264>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerH264>(m);
  consumer->SetSequence(descriptor->sps, descriptor->subset_sps);
  const SPL_H264::H264HdrSeqParSet& sps = consumer->StoredSps();
  if (!sps.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kH264Type;
  init.initial_buffer_delay = consumer->InitialBufferDelay();
  if (sps.vui_parameters_present_flag && sps.nal_hrd_parameters_present_flag) {
    SetHrdRates(init, sps.nal_hrd.bit_rate_value_minus1[0], sps.nal_hrd.bit_rate_scale,
                sps.nal_hrd.cpb_size_value_minus1[0], sps.nal_hrd.cpb_size_scale);
  }
  if (sps.vui_parameters_present_flag && sps.timing_info_present_flag && sps.num_units_in_tick > 0 &&
      sps.time_scale > 0) {
    // Two ticks make one frame, hence the 0.5: a time_scale of 50 with num_units_in_tick 1 gives
    // 25 frames per second, or 400,000 units of 100 ns.
    init.frame_duration =
        static_cast<int64_t>(10'000'000.0 / (static_cast<double>(sps.time_scale) / sps.num_units_in_tick * 0.5));
    init.frame_duration_valid = 1;
  }
  // Tests the value and not the flag, because an extreme declared rate truncates to 0 above.
  if (init.frame_duration <= 0) {
    // Without timing in the stream: the host's frame duration, else 25 frames per second.
    init.frame_duration = HostOrDefaultFrameDuration(m.settings_);
    init.frame_duration_valid = 1;
    // From 100-ns units to a 27 MHz clock: 400,000 becomes 1,080,000.
    consumer->SetFrameDuration(init.frame_duration * 2.7);
  }
  init.profile = sps.profile_idc;
  init.level = sps.level_idc;
  init.progressive = sps.frame_mbs_only_flag;
  init.chroma_format = sps.chroma_format_idc;
  init.constraint_flags[0] = sps.constraint_set0_flag;
  init.constraint_flags[1] = sps.constraint_set1_flag;
  init.constraint_flags[2] = sps.constraint_set2_flag;
  init.constraint_flags[3] = static_cast<uint8_t>((sps.constraint_set3_flag << 4) | (sps.constraint_set4_flag << 3) |
                                                  (sps.constraint_set5_flag << 2) | sps.reserved_zero_2bits);
  SPL_H264::H264Rect crop;
  SPL_H264::CalcCropRect(crop, sps);
  // Clamped in 64 bits first, so that an oversized rectangle can't wrap when narrowed.
  init.width = static_cast<uint32_t>(std::min<uint64_t>(crop.width(), UINT32_MAX));
  init.height = static_cast<uint32_t>(std::min<uint64_t>(crop.height(), UINT32_MAX));
  if (sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag)
    init.aspect_ratio_code = AspectRatioCode(sps.aspect_ratio_idc, sps.sar_width, sps.sar_height, init.width);
  init.descriptor = descriptor;
  // Multiview streams: the splitter stands between the consumer and the subscriber.
  if (descriptor->subset_sps.IsValid()) {
    auto splitter = std::unique_ptr<MVCViewSplitter>(new (std::nothrow) MVCViewSplitter(&m));
    if (!splitter) return true;
    // The subscriber moves from the consumer to the splitter; left on both, it would get events
    // from each.
    if (m.subscriber_) {
      splitter->Subscribe(m.subscriber_);
      m.consumer_->Unsubscribe(m.subscriber_);
    }
    m.consumer_->Subscribe(splitter.get());
    m.mvcSplitter_ = std::move(splitter);
  }
  return false;
}

}  // namespace qva

// The opener of MPEG-4 Part 2 video.
#include <cstdint>

#include "mux/consumers/mpeg4_consumer.h"
#include "mux/parse/format_openers_impl.h"
#include "mux/parse/video_format.h"
#include "spl/mpeg4/mpeg4_pipeline.h"

namespace qva {
namespace {

// Recognises MPEG-4 Part 2 video, gives the consumer the detected headers and the host's frame
// duration, then parses and fills init_ from the layer the consumer stored. True means not opened.
// Timing and buffer values start from defaults, and their valid flags are set just where the
// stream or the host supplied them.
constexpr uint32_t kMpeg4Type = 4;
constexpr uint32_t kDefaultByteRate = 250'000;
constexpr uint32_t kDefaultVbvSize = 125'000;

}  // namespace

bool FormatOpeners::OpenMpeg4(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_MPEG4::MPEG4StreamDescriptor>(m, FormatId::kMpeg4);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size)) return true;
  if (CreatePipeline<SPL_MPEG4::MPEG4Processor, CEventConsumerMPEG4>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerMPEG4>(m);
  consumer->SetVidObjLayer(descriptor->sequenceStart, descriptor->layer);
  if (m.settings_.video_frame_duration > 0) consumer->SetHostFrameDuration(m.settings_.video_frame_duration * 2.7);
  Parse(m);
  const SPL_MPEG4::MPEG4HdrVidObjLayer& layer = consumer->StoredLayer();
  if (!layer.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kMpeg4Type;
  init.byte_rate = kDefaultByteRate;
  init.vbv_size = kDefaultVbvSize;
  double rate = 25.0;
  // The two tests for zero guard the divisions. Resolution 30000 with increment 1001 gives 29.97
  // frames per second, or 333,666 units of 100 ns.
  if (layer.fixed_vop_rate && layer.fixed_vop_time_increment > 0 && layer.vop_time_increment_resolution > 0) {
    rate = static_cast<double>(layer.vop_time_increment_resolution) / layer.fixed_vop_time_increment;
    init.frame_duration_valid = 1;
  }
  init.frame_duration = static_cast<int64_t>(10'000'000.0 / rate);
  // The stream's fixed rate wins over the host's duration. With neither, 400,000 stands and the
  // flag stays unset.
  if (!init.frame_duration_valid && m.settings_.video_frame_duration > 0) {
    init.frame_duration = m.settings_.video_frame_duration;
    init.frame_duration_valid = 1;
  }
  init.width = layer.video_object_layer_width;
  init.height = layer.video_object_layer_height;
  if (layer.vol_control_parameters && layer.vbv_parameters) {
    // The halves join into a count of 400 bit/s units, 50 bytes each: 5,000 gives 250,000 bytes
    // per second.
    init.byte_rate = ((uint32_t{layer.first_half_bit_rate} << 15) | layer.latter_half_bit_rate) * 50;
    init.vbv_size = ((uint32_t{layer.first_half_vbv_buffer_size} << 3) | layer.latter_half_vbv_buffer_size) * 2048;
    init.byte_rate_valid = 1;
    init.vbv_size_valid = 1;
  }
  if (descriptor->sequenceStart.IsValid()) {
    const uint8_t indication = descriptor->sequenceStart.profile_and_level_indication;
    // Profile in the high four bits, level in the low four: 0xF5 gives 15 and 5.
    init.profile = indication >> 4;
    init.level = indication & 0x0F;
    init.profile_and_level = indication;
  }
  init.descriptor = descriptor;
  return false;
}

}  // namespace qva

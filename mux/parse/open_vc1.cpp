// The opener of VC-1 video.
#include <algorithm>
#include <cstdint>

#include "mux/consumers/vc1_consumer.h"
#include "mux/parse/format_openers_impl.h"
#include "spl/vc1/vc1_pipeline.h"

namespace qva {
namespace {

// Recognises VC-1, hands the detected sequence layer to the consumer, parses, and fills init_ from
// the layer the consumer stored. True means not opened. Rate and buffer size come from the
// stream's HRD parameters if present, else from the limits of its profile and level, else from the
// defaults.
constexpr uint32_t kVc1Type = 15;
constexpr uint32_t kDefaultByteRate = 250'000;
constexpr uint32_t kDefaultVbvSize = 125'000;

struct Vc1Limits {
  uint8_t profile;
  uint8_t level;
  uint32_t byte_rate;
  uint32_t vbv_size;
};

// Bit rate and buffer limits of SMPTE 421M Annex D by profile and level, in bytes per second and bytes.
constexpr Vc1Limits kLimits[] = {
    {0, 0, 12'000, 40'960},         {0, 1, 48'000, 157'696},      {1, 0, 250'000, 626'688},
    {1, 1, 1'250'000, 1'251'328},   {1, 2, 2'500'000, 5'001'216}, {3, 0, 250'000, 512'000},
    {3, 1, 1'250'000, 2'560'000},   {3, 2, 2'500'000, 5'120'000}, {3, 3, 5'625'000, 11'264'000},
    {3, 4, 16'875'000, 33'792'000},
};

}  // namespace

bool FormatOpeners::OpenVc1(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_VC1::VC1StreamDescriptor>(m, FormatId::kVc1);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size)) return true;
  if (CreatePipeline<SPL_VC1::VC1Processor, CEventConsumerVC1>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerVC1>(m);
  consumer->SetSequenceLayer(descriptor->sequence);
  Parse(m);
  const SPL_VC1::VC1HdrSequenceLayer& s = consumer->StoredSequence();
  if (!s.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kVc1Type;
  double rate = 25.0;
  // Without a declared rate, 25 frames per second stands and the duration isn't marked valid.
  if (const double declared = Vc1FrameRate(s); declared > 0) {
    rate = declared;
    init.frame_duration_valid = 1;
  }
  init.frame_duration = static_cast<int64_t>(10'000'000.0 / rate);
  init.byte_rate = kDefaultByteRate;
  init.vbv_size = kDefaultVbvSize;
  if (s.HRD_PARAM_FLAG) {
    // Bits to bytes, clamped in 64 bits so that a large value can't wrap when narrowed.
    init.vbv_size = static_cast<uint32_t>(std::min<uint64_t>(s.HrdBufferBits() >> 3, UINT32_MAX));
    init.byte_rate = static_cast<uint32_t>(std::min<uint64_t>(s.HrdRateBits() >> 3, UINT32_MAX));
    init.byte_rate_valid = init.vbv_size_valid = 1;
  } else {
    // Profile 3 at level 2 gives 2,500,000 bytes per second and 5,120,000 bytes. A pair not listed
    // keeps the defaults, with the valid flags unset.
    for (const Vc1Limits& limits : kLimits) {
      if (limits.profile != s.PROFILE || limits.level != s.LEVEL) continue;
      init.byte_rate = limits.byte_rate;
      init.vbv_size = limits.vbv_size;
      init.byte_rate_valid = init.vbv_size_valid = 1;
    }
  }
  init.level = s.LEVEL;
  init.profile = s.PROFILE;
  init.progressive = s.INTERLACE == 0;
  if (s.DISPLAY_EXT) {
    // Display sizes are stored less one: 1919 means 1920.
    init.width = s.DISP_HORIZ_SIZE + 1u;
    init.height = s.DISP_VERT_SIZE + 1u;
  } else {
    // Coded sizes count pairs of samples, less one: 959 gives 1920.
    init.width = s.MAX_CODED_WIDTH * 2u + 2;
    init.height = s.MAX_CODED_HEIGHT * 2u + 2;
  }
  init.descriptor = descriptor;
  return false;
}

}  // namespace qva

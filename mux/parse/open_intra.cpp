// The openers of the intra-only video formats: DV, JPEG 2000 and VC-3.
#include <cstdint>

#include "mux/consumers/intra_consumers.h"
#include "mux/parse/format_openers_impl.h"

namespace qva {
namespace {

// Opens DV, JPEG 2000 and VC-3 by one pattern: detect, build the pipeline, parse once so that a
// header gets read, then copy the header into init_. True means not opened. The result of the
// parse isn't looked at; the header's validity decides. DV and JPEG 2000 take the header from the
// consumer, VC-3 from the descriptor.
constexpr uint32_t kDvType = 20;
constexpr uint32_t kJ2kType = 25;
constexpr uint32_t kVc3Type = 30;
// Caps the bytes given to the processor in a pass and ends the parse after a pass cut to it; 0
// would mean no cap.
constexpr int32_t kDvFirstParse = 120'000;

struct DvRate {
  uint32_t numerator;
  uint32_t denominator;
  uint16_t code;
};
// Codes as in MPEG-2's frame_rate_code. Both terms must match exactly: 30000/1001 finds code 4,
// while 60000/2002 would find none.
constexpr DvRate kDvRates[] = {{24000, 1001, 1}, {24, 1, 2}, {25, 1, 3},       {30000, 1001, 4},
                               {30, 1, 5},       {50, 1, 6}, {60000, 1001, 7}, {60, 1, 8}};

struct Vc3Size {
  uint32_t compression_id;
  uint32_t width;
  uint32_t height;
};
// IDs 1241 to 1243 carry 540 lines, half of 1080, and OpenVc3 passes that on unchanged as
// init.height.
constexpr Vc3Size kVc3Sizes[] = {{1235, 1920, 1080}, {1237, 1920, 1080}, {1238, 1920, 1080}, {1253, 1920, 1080},
                                 {1241, 1920, 540},  {1242, 1920, 540},  {1243, 1920, 540},  {1250, 1280, 720},
                                 {1251, 1280, 720},  {1252, 1280, 720}};

}  // namespace

bool FormatOpeners::OpenDv(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_DV::DVStreamDescriptor>(m, FormatId::kDv);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, true)) return true;
  if (CreatePipeline<SPL_DV::DVProcessor, CEventConsumerDV>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerDV>(m);
  m.Parse(kDvFirstParse);
  const SPL_DV::DVInfo& info = consumer->Stored();
  if (!info.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kDvType;
  init.width = info.width;
  init.height = info.height;
  init.dv_frame_size = info.frameSize;
  init.dv_format = info.dvKind;
  init.dv_drop_frame = info.dropFrame;
  // Cross-multiplied to stay in integers: 16:9 gives 16 * 9 == 9 * 16 and code 3. Another ratio
  // leaves the code as it was.
  if (info.aspectNumerator * 3 == info.aspectDenominator * 4) init.aspect_ratio_code = 2;
  if (info.aspectNumerator * 9 == info.aspectDenominator * 16) init.aspect_ratio_code = 3;
  for (const DvRate& rate : kDvRates)
    if (rate.numerator == info.frameRateNumerator && rate.denominator == info.frameRateDenominator)
      init.frame_rate_code = rate.code;
  init.descriptor = descriptor;
  return false;
}

bool FormatOpeners::OpenJ2k(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_J2K::J2kStreamDescriptor>(m, FormatId::kJ2k);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, true)) return true;
  if (CreatePipeline<SPL_J2K::J2kProcessor, CEventConsumerJ2K>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerJ2K>(m);
  Parse(m);
  const SPL_J2K::J2kHdrSIZ& siz = consumer->Stored();
  if (!siz.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kJ2kType;
  init.width = siz.Xsiz;
  init.height = siz.Ysiz;
  init.j2k_rsiz = siz.Rsiz;
  // Three x and y pairs: image offset, tile size, tile offset.
  init.j2k_siz[0] = siz.XOsiz;
  init.j2k_siz[1] = siz.YOsiz;
  init.j2k_siz[2] = siz.XTsiz;
  init.j2k_siz[3] = siz.YTsiz;
  init.j2k_siz[4] = siz.XTOsiz;
  init.j2k_siz[5] = siz.YTOsiz;
  init.j2k_csiz = siz.Csiz;
  init.j2k_ssiz = siz.Ssiz;
  init.j2k_xrsiz = siz.XRsiz;
  init.j2k_yrsiz = siz.YRsiz;
  // The header stores the depth less one, so 11 means 12 bits.
  init.bit_depth = siz.Ssiz + 1u;
  init.descriptor = descriptor;
  return false;
}

bool FormatOpeners::OpenVc3(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_VC3::VC3StreamDescriptor>(m, FormatId::kVc3);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, true)) return true;
  if (CreatePipeline<SPL_VC3::VC3Processor, CEventConsumerVC3>(m)) return true;
  Parse(m);
  const SPL_VC3::VC3Hdr& h = descriptor->header;
  if (!h.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.stream_type = kVc3Type;
  init.compression_id = h.compressionId;
  // An ID that isn't listed leaves width and height as they were, and the open still succeeds.
  for (const Vc3Size& known : kVc3Sizes) {
    if (known.compression_id != h.compressionId) continue;
    init.width = known.width;
    init.height = known.height;
  }
  // Codes other than 1 and 2 give 0, a depth not known.
  init.bit_depth = h.bitDepthCode == 1 ? 8 : h.bitDepthCode == 2 ? 10 : 0;
  init.progressive = h.interlaced == 0;
  init.descriptor = descriptor;
  return false;
}

}  // namespace qva

/*
 * Keeps no state: turns numbers coded in a video stream into the values its openers report. Aspect
 * codes come from pairing the sample aspect ratio with the picture width, and HRD fields are
 * scaled to bytes and clamped.
 */
#include "mux/parse/video_format.h"

#include <algorithm>

namespace qva {
namespace {

constexpr int64_t kFrameAt25 = 400'000;
constexpr uint32_t kAspectUnknown = 0;
constexpr uint32_t kAspect4x3 = 2;
constexpr uint32_t kAspect16x9 = 3;
constexpr uint32_t kExtendedSar = 255;

// Clamps before narrowing, since the cast alone would keep the low 32 bits and turn 2^32 into 0.
uint32_t Saturated(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

}  // namespace

int64_t HostOrDefaultFrameDuration(const ParserSettingsHead& settings) {
  return settings.video_frame_duration > 0 ? settings.video_frame_duration : kFrameAt25;
}

uint32_t AspectRatioCode(uint32_t aspect_ratio_idc, uint32_t sar_width, uint32_t sar_height, uint32_t width) {
  // The same sample ratio means different shapes at different widths: 40:33 (code 5) at 528 wide
  // spans 640 square pixels, hence 4:3.
  switch (aspect_ratio_idc) {
    case 1:
      if (width == 1280 || width == 1920) return kAspect16x9;
      if (width == 640) return kAspect4x3;
      return kAspectUnknown;
    case 2:
    case 3:
    case 10:
    case 11: return kAspect4x3;
    case 4:
    case 5:
      if (width == 720) return kAspect16x9;
      if (width == 528) return kAspect4x3;
      return kAspectUnknown;
    case 6:
    case 7:
      if (width == 352) return kAspect4x3;
      if (width == 480) return kAspect16x9;
      return kAspectUnknown;
    case 8:
    case 9:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: return kAspect16x9;
    case kExtendedSar:
      if (sar_width == 3 && sar_height == 4) return kAspect4x3;
      if (sar_width == 9 && sar_height == 16) return kAspect16x9;
      return kAspectUnknown;
    default: return kAspectUnknown;
  }
}

void SetHrdRates(SPL::init_struct& init, uint32_t bit_rate_value_minus1, uint32_t bit_rate_scale,
                 uint32_t cpb_size_value_minus1, uint32_t cpb_size_scale) {
  // Widening before the +1 stops 0xFFFFFFFF wrapping to 0; the cap bounds the shift. 15624 at
  // scale 0 gives 15625 << 6 = 1,000,000 bits, or 125,000 bytes, per second.
  const uint64_t rate = (uint64_t{bit_rate_value_minus1} + 1) << std::min(6 + bit_rate_scale, 31u);
  if (rate >= 1024) init.byte_rate = Saturated(rate >> 3);
  init.byte_rate_valid = 1;
  // The base shift is 1, not the standard's 4, because dividing bits by 8 is already folded in.
  init.vbv_size = Saturated((uint64_t{cpb_size_value_minus1} + 1) << std::min(1 + cpb_size_scale, 31u));
  init.vbv_size_valid = 1;
}

}  // namespace qva

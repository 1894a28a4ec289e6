#include "spl/core/numeric.h"

#include <numeric>

namespace SPL {

uint32_t Gcd(uint32_t a, uint32_t b) { return std::gcd(a, b); }

int CalcDisplayAspectRatioOnce(uint32_t width, uint32_t height, uint32_t sar_w, uint32_t sar_h, uint32_t* dar_w,
                               uint32_t* dar_h, bool narrow) {
  if (!dar_w || !dar_h) return 1;
  if (sar_w == 0 || sar_h == 0) {
    *dar_w = *dar_h = 0;
    return 1;
  }
  // 64-bit products: a large picture with a large ratio would wrap in 32 bits.
  uint64_t w = uint64_t{narrow ? 44u : 45u} * width * sar_w;
  uint64_t h = uint64_t{45} * height * sar_h;
  const uint64_t g = std::gcd(w, h);
  if (g > 1) {
    w /= g;
    h /= g;
  }
  if (w > UINT32_MAX || h > UINT32_MAX) {
    *dar_w = *dar_h = 0;
    return 1;
  }
  *dar_w = static_cast<uint32_t>(w);
  *dar_h = static_cast<uint32_t>(h);
  return 0;
}

int CalcDisplayAspectRatio(uint32_t width, uint32_t height, uint32_t sar_w, uint32_t sar_h, uint32_t* dar_w,
                           uint32_t* dar_h, bool narrow, bool exact) {
  if (!dar_w || !dar_h) return 1;
  if (exact) return CalcDisplayAspectRatioOnce(width, height, sar_w, sar_h, dar_w, dar_h, narrow);
  if (const int failed = CalcDisplayAspectRatioOnce(width, height, sar_w, sar_h, dar_w, dar_h, true)) return failed;
  if ((*dar_w == 16 && *dar_h == 9) || (*dar_w == 4 && *dar_h == 3)) return 0;
  return CalcDisplayAspectRatioOnce(width, height, sar_w, sar_h, dar_w, dar_h, false);
}

}  // namespace SPL

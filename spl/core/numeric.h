// Small arithmetic shared by the parsers and the video set-up.
#pragma once

#include <cstdint>

namespace SPL {

// Greatest common divisor; a | b when either is 0.
uint32_t Gcd(uint32_t a, uint32_t b);

// Display aspect ratio of a picture from its sample aspect ratio, reduced. `narrow` takes the 44/45 width of
// ITU-R BT.601 sampling in place of 45/45. Answers 0 on success, 1 for a zero ratio or missing outputs.
[[nodiscard]] int CalcDisplayAspectRatioOnce(uint32_t width, uint32_t height, uint32_t sar_w, uint32_t sar_h,
                                             uint32_t* dar_w, uint32_t* dar_h, bool narrow);

// As above; unless `exact`, the 44/45 pass is kept only when it gives 16:9 or 4:3, else the 45/45 pass holds.
[[nodiscard]] int CalcDisplayAspectRatio(uint32_t width, uint32_t height, uint32_t sar_w, uint32_t sar_h,
                                         uint32_t* dar_w, uint32_t* dar_h, bool narrow, bool exact);

}  // namespace SPL

// The coded frame and its cropping window in luma samples (ISO/IEC 14496-10 7.4.2.1.1), in 64 bits: the
// sizes are computed from unbounded Exp-Golomb values.
#pragma once

#include <cstdint>

#include "spl/h264/h264_parameter_sets.h"

namespace SPL_H264 {

struct H264Rect {
  uint64_t top = 0;
  uint64_t left = 0;
  uint64_t bottom = 0;
  uint64_t right = 0;
  uint64_t width() const { return right - left; }
  uint64_t height() const { return bottom - top; }
};

void CalcFrameRect(H264Rect& rect, const H264HdrSeqParSet& sps);
// A crop that would leave no picture in a direction is not applied in that direction.
void CalcCropRect(H264Rect& rect, const H264HdrSeqParSet& sps);

}  // namespace SPL_H264

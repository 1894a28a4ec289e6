/*
 * Turns the size and crop fields of a sequence parameter set into a rectangle: CalcCropRect starts
 * from CalcFrameRect and moves its edges inwards.
 */
#include "spl/h264/h264_frame_rect.h"

namespace SPL_H264 {

void CalcFrameRect(H264Rect& rect, const H264HdrSeqParSet& sps) {
  const uint64_t field_factor = sps.frame_mbs_only_flag ? 1 : 2;
  rect.top = 0;
  rect.left = 0;
  rect.right = 16 * (uint64_t{sps.pic_width_in_mbs_minus1} + 1);
  // With field coding a map unit covers two macroblock rows: 33 gives 16 * 34 * 2 = 1088.
  rect.bottom = 16 * (uint64_t{sps.pic_height_in_map_units_minus1} + 1) * field_factor;
}

void CalcCropRect(H264Rect& rect, const H264HdrSeqParSet& sps) {
  CalcFrameRect(rect, sps);
  if (!sps.frame_cropping_flag) return;
  const uint64_t field_factor = sps.frame_mbs_only_flag ? 1 : 2;
  uint64_t unit_x = 1;
  uint64_t unit_y = field_factor;
  switch (ChromaArrayType(sps)) {
    case 1: unit_x = 2, unit_y = 2 * field_factor; break;
    case 2: unit_x = 2; break;
    default: break;
  }
  const uint64_t left = unit_x * sps.frame_crop_left_offset;
  if (rect.width() > left) rect.left += left;
  const uint64_t right = unit_x * sps.frame_crop_right_offset;
  // The width already reduced by the left crop counts: at width 16, crops of 10 and 10 apply only
  // the left.
  if (rect.width() > right) rect.right -= right;
  const uint64_t top = unit_y * sps.frame_crop_top_offset;
  if (rect.height() > top) rect.top += top;
  const uint64_t bottom = unit_y * sps.frame_crop_bottom_offset;
  if (rect.height() > bottom) rect.bottom -= bottom;
}

}  // namespace SPL_H264

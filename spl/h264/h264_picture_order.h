// Picture order count over consecutive slice headers (ISO/IEC 14496-10 8.2.1, types 0, 1 and 2), with the
// decisions whether a slice starts a new picture and a new frame (a field pair is one frame).
#pragma once

#include <cstdint>

#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_slice.h"

namespace SPL_H264 {

class H264StateSlices {
 public:
  H264StateSlices() = default;
  virtual ~H264StateSlices() = default;

  void Reset();
  // Once per slice header, in stream order; nothing happens without a valid sequence parameter set.
  void Update(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  bool IsNewFrame() const { return new_frame_; }
  bool IsNewPicture() const { return new_picture_; }
  // The order count of the picture that the last slice belongs to (saturated to 32 bits).
  int32_t GetPOC() const { return picture_order_count_; }

 private:
  int64_t OrderCount(const H264HdrSlice& slice, const H264HdrSeqParSet& sps);
  void UpdateFrameStart(const H264HdrSlice& slice);

  uint32_t last_frame_num_ = 0xFFFFFFFF;
  H264HdrSlice previous_;
  int32_t picture_order_count_ = 0;
  bool new_frame_ = true;
  bool new_picture_ = true;
  // The parity of a first field that still waits for its second.
  bool top_field_seen_ = false;
  bool bottom_field_seen_ = false;

  // Clause 8.2.1 state of the previous picture (prevPicOrderCntMsb and the others).
  int64_t prev_pic_order_cnt_msb_ = 0;
  int64_t prev_pic_order_cnt_lsb_ = 0;
  int64_t prev_frame_num_ = 0;
  int64_t prev_frame_num_offset_ = 0;
  // The previous picture carried memory_management_control_operation 5.
  bool prev_has_mmco5_ = false;
};

}  // namespace SPL_H264

// Picture order count of HEVC pictures (ITU-T H.265 8.3.1) from the first slice segment of each picture.
#pragma once

#include <cstdint>

#include "spl/hevc/hevc_parameter_sets.h"
#include "spl/hevc/hevc_slice.h"

namespace SPL_HEVC {

class HEVCPictureOrder {
 public:
  // PicOrderCntVal of the picture that `first_segment` begins. IDR and BLA pictures, and a CRA picture that
  // starts the stream or follows an end of sequence, restart the count.
  int64_t Update(const THEVCHdrSlice& first_segment, const THEVCHdrSPS& sps);
  // The next picture begins a coded video sequence (after an end-of-sequence NAL unit).
  void EndOfSequence() { first_picture_ = true; }
  // The last picture restarted the count: no picture after it is shown before it.
  bool Restarted() const { return restarted_; }

 private:
  bool first_picture_ = true;
  bool restarted_ = false;
  int64_t prev_tid0_order_ = 0;
};

}  // namespace SPL_HEVC

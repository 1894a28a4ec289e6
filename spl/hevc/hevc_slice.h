// HEVC SEI (only the first message's type and size), access unit delimiter, and the start of the slice
// segment header (ITU-T H.265 7.3.6.1) as far as slice_pic_order_cnt_lsb.
#pragma once

#include <cstdint>

#include "spl/hevc/hevc_nal.h"
#include "spl/hevc/hevc_parameter_sets.h"

namespace SPL_HEVC {

class THEVCHdrSEI : public THEVCHdrNU {
 public:
  // data starts at a start code. A message announced longer than the bytes at hand is incomplete while no
  // further start code is in sight; with one, the NAL unit has ended and the header stands.
  bool Parse(const uint8_t* data, uint32_t size) override;
  bool ParseBits(SPL::BitstreamReader& r) override;

  uint32_t payloadType = 0;
  uint32_t payloadSize = 0;

 private:
  bool unit_end_in_sight_ = false;
};

class THEVCHdrAUD : public THEVCHdrNU {
 public:
  bool ParseBits(SPL::BitstreamReader& r) override;

  uint8_t pic_type = 0;
};

class THEVCHdrSlice : public THEVCHdrNU {
 public:
  bool ParseSlice(const uint8_t* data, uint32_t size, const HEVCSeqParSetMap& sps, const HEVCPictParSetMap& pps);
  // A dependent slice segment keeps slice_type, pic_output_flag, colour_plane_id and slice_pic_order_cnt_lsb
  // of the record, which along a stream are those of the last independent segment.
  bool ParseSliceBits(SPL::BitstreamReader& r, const HEVCSeqParSetMap& sps, const HEVCPictParSetMap& pps);

  uint8_t first_slice_segment_in_pic_flag = 0;
  uint8_t no_output_of_prior_pics_flag = 0;
  uint32_t slice_pic_parameter_set_id = 0;
  uint8_t dependent_slice_segment_flag = 0;
  uint32_t slice_segment_address = 0;
  uint8_t slice_type = 0;  // 0 B, 1 P, 2 I
  uint8_t pic_output_flag = 0;
  uint8_t colour_plane_id = 0;
  uint32_t slice_pic_order_cnt_lsb = 0;
};

// Ceil(Log2(PicSizeInCtbsY)), the width of slice_segment_address (7.4.7.1).
uint32_t SliceSegmentAddressBits(const THEVCHdrSPS& sps);

}  // namespace SPL_HEVC

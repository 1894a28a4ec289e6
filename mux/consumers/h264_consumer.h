// Access units of an H.264 byte stream. A picture's access unit runs from the first non-VCL NAL unit after the
// previous picture's last slice (or from its first slice when none came between) to the same point
// after its own slices; the two fields of a field pair are one access unit. Pictures are put into presentation
// order by their picture order count, which restarts at IDR pictures and memory_management_control_operation 5.
#pragma once

#include <cstdint>

#include "mux/consumers/video_consumer.h"
#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_picture_order.h"
#include "spl/h264/h264_sei.h"
#include "spl/h264/h264_slice.h"

namespace qva {

// What one picture's NAL units say, collected from the first header of its access unit on.
struct H264PictureRecord {
  bool in_use = false;  // a slice of this picture has been accepted
  int64_t first_nal_position = -1;
  uint8_t picture_type = 0;
  uint8_t progressive_frame = 0;
  uint8_t repeat_first_field = 0;
  uint8_t top_field_first = 0;
  uint8_t field_pic = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  bool resets_order = false;  // IDR or memory_management_control_operation 5
  uint32_t presentation_number = 0;
  int32_t picture_order = 0;
  bool sps_present = false;
  int64_t sps_position = 0;
  int64_t sps_end = 0;
  int64_t first_slice_position = 0;
  bool bit_rate_changed = false;
  uint32_t new_bit_rate = 0;
  bool frame_duration_valid = false;
  double frame_duration = 0;
  uint8_t second_field = 0;
  uint8_t second_field_type = SPL::kPictureTypeUnknown;
  int64_t second_field_position = 0;
  int64_t second_field_offset = 0;
};

class CEventConsumerH264 : public CEventConsumerVideo {
 public:
  explicit CEventConsumerH264(TimeQueue* timeQueue);

  void Notify(SPL::StreamStateHelper* source) override;
  // Zero bytes between units, Annex B trailing_zero_8bits (H.264 B.1) belong to no unit.
  [[nodiscard]] bool ZeroRunsBelongToNoUnit() const override { return true; }
  // The parameter sets that detection found.
  void SetSequence(const SPL_H264::H264HdrSeqParSet& sps, const SPL_H264::H264HdrSubSetSeqParSet& subsetSps);
  bool OnAuBoundary(int64_t position) override;
  [[nodiscard]] double GetFrameDuration(const SPL::au_struct& au) const override;
  [[nodiscard]] const SPL_H264::H264HdrSeqParSet& StoredSps() const { return sps_; }
  [[nodiscard]] const SPL_H264::H264HdrSubSetSeqParSet& StoredSubsetSps() const { return subsetSps_; }
  // initial_cpb_removal_delay of the last buffering period, 27 MHz ticks.
  [[nodiscard]] uint32_t InitialBufferDelay() const { return codecWord_; }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;

 private:
  void OnSeqParSet(int64_t position, const SPL_H264::H264HdrSeqParSet& sps);
  void OnNonVcl(int64_t position);
  void OnSEI(int64_t position, const SPL_H264::H264HdrSEI& sei);
  void OnSlice(int64_t position, const SPL_H264::H264HdrSlice& slice);
  // Hands the current picture to FillAuInfo, with the markers of its access unit.
  void PrepareCompletion();
  void CompleteCurrent(int64_t boundary);
  void DescribeFirstSlice(int64_t position, const SPL_H264::H264HdrSlice& slice);

  SPL_H264::H264HdrSeqParSet sps_;
  SPL_H264::H264HdrSubSetSeqParSet subsetSps_;
  SPL_H264::H264StateSlices sliceState_;
  uint32_t previousCpbRemovalDelay_ = 0xFFFFFFFF;
  uint32_t currentCpbRemovalDelay_ = 0xFFFFFFFF;
  uint32_t timingScale_ = 0;
  uint32_t timingTick_ = 0;
  // The picture whose slices came last, and the headers seen since then, which belong to the next picture.
  H264PictureRecord current_;
  H264PictureRecord next_;
  // The first non-VCL NAL unit after the current picture's last slice: where its access unit ends.
  int64_t boundary_ = -1;
  H264PictureRecord completing_;
};

}  // namespace qva

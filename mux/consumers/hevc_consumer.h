// Access units of an HEVC byte stream: from the first non-VCL NAL unit after a picture's slice segments (or the
// next picture's first segment) on. Pictures are put into presentation order by their full picture order count
// (ITU-T H.265 8.3.1), which restarts at IDR and BLA pictures and at a CRA picture after an end of sequence.
#pragma once

#include <cstdint>

#include "mux/consumers/video_consumer.h"
#include "spl/hevc/hevc_parameter_sets.h"
#include "spl/hevc/hevc_picture_order.h"
#include "spl/hevc/hevc_slice.h"

namespace qva {

class CEventConsumerHEVC : public CEventConsumerVideo {
 public:
  explicit CEventConsumerHEVC(TimeQueue* timeQueue);

  void Notify(SPL::StreamStateHelper* source) override;
  // Zero bytes between units, Annex B trailing_zero_8bits (H.265 B.2) belong to no unit.
  [[nodiscard]] bool ZeroRunsBelongToNoUnit() const override { return true; }
  // The sequence parameter set that detection found (the smallest identifier).
  void SetSequence(const SPL_HEVC::THEVCHdrSPS& sps);
  [[nodiscard]] double GetFrameDuration(const SPL::au_struct& au) const override;

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;

 private:
  void BeginAu(int64_t position);
  void TakeSequence(const SPL_HEVC::THEVCHdrSPS& sps, bool announce);
  void OnSlice(int64_t position, const SPL_HEVC::THEVCHdrSlice& slice);

  SPL_HEVC::HEVCSeqParSetMap sps_;
  SPL_HEVC::HEVCPictParSetMap pps_;
  SPL_HEVC::HEVCPictureOrder order_;
  // The first slice segment of the picture being collected, and what it gives.
  SPL_HEVC::THEVCHdrSlice slice_;
  bool sliceInAu_ = false;
  int64_t pictureOrder_ = 0;
  bool resetsOrder_ = false;
  bool progressive_ = false;
  bool vpsSeen_ = false;
  uint32_t lastBitRate_ = 0;
};

// Frame duration of one picture from the VUI timing, 27 MHz ticks; 0 without timing. A field of a field sequence
// is a picture of its own and lasts one tick too.
double HevcPictureTicks(const SPL_HEVC::THEVCHdrSPS& sps);

}  // namespace qva

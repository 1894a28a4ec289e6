// Access units of VC-1 advanced-profile streams: a sequence layer or a frame header starts one. Pictures are put
// into presentation order by their types.
#pragma once

#include "mux/consumers/video_consumer.h"
#include "spl/vc1/vc1_headers.h"

namespace qva {

// Frames per second that a sequence layer declares (SMPTE 421M 6.1.14.4), 0 when it declares none.
double Vc1FrameRate(const SPL_VC1::VC1HdrSequenceLayer& sequence);

class CEventConsumerVC1 : public CEventConsumerVideo {
 public:
  explicit CEventConsumerVC1(TimeQueue* timeQueue);

  void Notify(SPL::StreamStateHelper* source) override;
  // The sequence layer that detection found.
  void SetSequenceLayer(const SPL_VC1::VC1HdrSequenceLayer& sequence);
  [[nodiscard]] double GetFrameDuration(const SPL::au_struct& au) const override;
  [[nodiscard]] const SPL_VC1::VC1HdrSequenceLayer& StoredSequence() const { return sequence_; }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;

 private:
  void TakeFrameRate(const SPL_VC1::VC1HdrSequenceLayer& sequence);

  SPL_VC1::VC1HdrSequenceLayer sequence_;
  SPL_VC1::VC1HdrPictureLayer picture_;
  bool pictureInAu_ = false;
};

}  // namespace qva

// Access units of MPEG-1/2 video: from a sequence header, group or picture header to the next picture's (the two
// fields of a field pair are one unit). Pictures are put into presentation order by temporal_reference.
#pragma once

#include "mux/consumers/video_consumer.h"
#include "spl/ves/ves_headers.h"

namespace qva {

class CEventConsumerVES : public CEventConsumerVideo {
 public:
  explicit CEventConsumerVES(TimeQueue* timeQueue);

  void Notify(SPL::StreamStateHelper* source) override;
  // The headers that detection found.
  void SetSequence(const SPL_VES::VESSeqHdr& sequence, const SPL_VES::VESSeqExt& extension);
  [[nodiscard]] double GetFrameDuration(const SPL::au_struct& au) const override;
  [[nodiscard]] const SPL_VES::VESSeqHdr& StoredSequence() const { return sequence_; }
  [[nodiscard]] const SPL_VES::VESSeqExt& StoredExtension() const { return extension_; }
  [[nodiscard]] const SPL_VES::VESPictureHdr& FirstPicture() const { return firstPicture_; }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;

 private:
  void Complete(int64_t position);
  void TakeFrameRate(const SPL_VES::VESSeqHdr& sequence);
  void OnSequence(int64_t position, const SPL_VES::VESSeqHdr& sequence);
  void OnGop(int64_t position, const SPL_VES::VESGop& gop);
  void OnPicture(int64_t position, const SPL_VES::VESPictureHdr& picture);

  SPL_VES::VESSeqHdr sequence_;
  SPL_VES::VESSeqExt extension_;
  SPL_VES::VESPictureHdr picture_;
  SPL_VES::VESPictureHdr firstPicture_;
  SPL_VES::VESPictureCodingExt coding_;
  bool pictureInAu_ = false;
  bool fieldPair_ = false;
};

}  // namespace qva

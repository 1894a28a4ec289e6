// Decides whether an input is MPEG audio: seven frames back to back, each where the one before ends.
#pragma once

#include <cstdint>

#include "spl/aes/aes_pipeline.h"
#include "spl/core/stream_detector.h"

namespace SPL_AES {

class AESStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // `moreData` is false only for the last try at the end of the input. A leading ID3v2 tag is stepped over, and
  // when a run of frames breaks the search goes on from the next sync point.
  bool Detect(const uint8_t* data, uint32_t size, bool moreData);

  // Forgets which candidates failed; for data that no longer begins where the last call's did.
  void Rewind() { chain_.Rewind(); }

  // The first frame of the accepted run, or the last that differed from the frame before it.
  AESHdr referenceHeader;
  // Offset in the data of the first frame of the accepted run, and of the stream's first frame that holds audio
  // (the frame after an Xing, Info or VBRI frame).
  uint32_t chainStart = 0;
  uint32_t firstAudioFrame = 0;
  // Which headers before the run are frames of the stream; a seek-table frame is not among them.
  SPL::LeadingFrames leading;

 private:
  SPL::FrameChain<AESFrameTraits> chain_;
};

}  // namespace SPL_AES

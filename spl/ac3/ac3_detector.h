// Decides whether an input is AC-3 or E-AC-3: syncframes back to back, each where the one before ends.
#pragma once

#include <cstdint>

#include "spl/ac3/ac3_pipeline.h"
#include "spl/core/stream_detector.h"

namespace SPL_AC3 {

class AC3StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // `moreData` is false only for the last try at the end of the input. When a run of frames breaks the search
  // goes on from the next sync point.
  bool Detect(const uint8_t* data, uint32_t size, bool moreData);

  // Forgets which candidates failed; for data that no longer begins where the last call's did.
  void Rewind() { chain_.Rewind(); }

  // The header of the run's first syncframe.
  AC3Hdr referenceHeader;
  // Offset in the data of the first frame of the accepted run, and which headers before it are frames.
  uint32_t chainStart = 0;
  SPL::LeadingFrames leading;

 private:
  SPL::FrameChain<AC3FrameTraits> chain_;
};

}  // namespace SPL_AC3

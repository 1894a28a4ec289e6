// Decide whether an input is DTS: core frames back to back, or DTS-HD frames with extension substreams.
#pragma once

#include <cstdint>

#include "spl/core/stream_detector.h"
#include "spl/dts/dts_pipeline.h"

namespace SPL_DTS {

class DTSStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // `moreData` is false only for the last try at the end of the input. When a run of frames breaks the search
  // goes on from the next sync point.
  bool Detect(const uint8_t* data, uint32_t size, bool moreData);

  // Forgets which candidates failed; for data that no longer begins where the last call's did.
  void Rewind() { chain_.Rewind(); }

  DTSHdr referenceHeader;      // the deciding frame's
  uint32_t chainStart = 0;     // offset in the data of the run's first frame
  SPL::LeadingFrames leading;  // which headers before it are frames

 private:
  SPL::FrameChain<DTSFrameTraits> chain_;
};

class DTSHDStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // A frame with extension substreams decides at once; a core-only stream needs five frames back to back
  // while more data may follow. The data of each call begins where the last call's did.
  bool Detect(const uint8_t* data, uint32_t size, bool moreData);

  DTSHDFrame referenceHeader;  // the deciding frame
  uint32_t chainStart = 0;     // its offset in the data
  SPL::LeadingFrames leading;  // the headers before it are none of the stream's

 private:
  // Positions before this hold no frame that can decide while more data may follow: each call over the growing
  // data looks at its new bytes only.
  uint32_t resume_ = 0;
};

}  // namespace SPL_DTS

// Decides whether an input is AAC in ADTS or in LOAS/LATM: frames back to back, each where the one before ends.
#pragma once

#include <cstdint>

#include "spl/aac/aac_pipeline.h"
#include "spl/core/stream_detector.h"

namespace SPL_AAC {

class AACStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // `moreData` is false only for the last try at the end of the input. A leading ID3v2 tag is stepped over, and
  // when a run of frames breaks the search goes on from the next sync point. On success the probe copy holds a
  // frame (the deciding ADTS frame, or the first LOAS frame).
  bool Detect(const uint8_t* data, uint32_t size, bool moreData);
  bool DetectLOAS(const uint8_t* data, uint32_t size, bool moreData);

  // Forgets which candidates failed; for data that no longer begins where the last call's did.
  void Rewind();

  // After ADTS detection the deciding frame's header; after LOAS detection only `sampleRate` and `channelCount`,
  // from the LOAS stream's configuration.
  AACHdr referenceHeader;
  LOASAudioSyncStreamHdr loasReferenceHeader;
  // Offset in the data of the first frame of the accepted run, and which headers before it are frames.
  uint32_t chainStart = 0;
  SPL::LeadingFrames leading;

 private:
  void KeepProbe(const uint8_t* data, uint32_t size, uint32_t at, uint32_t length);

  SPL::FrameChain<AdtsFrameTraits> adts_;
  SPL::FrameChain<LoasFrameTraits> loas_;
};

}  // namespace SPL_AAC

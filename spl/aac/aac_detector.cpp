#include "spl/aac/aac_detector.h"

#include <algorithm>

namespace SPL_AAC {

void AACStreamDescriptor::Rewind() {
  adts_.Rewind();
  loas_.Rewind();
}

void AACStreamDescriptor::KeepProbe(const uint8_t* data, uint32_t size, uint32_t at, uint32_t length) {
  // A frame cut by the end of the data is kept as far as it goes.
  SetProbeData(data + at, std::min(length, size - at));
}

bool AACStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = AACHdr{};
  if (!adts_.Find(data, size, moreData)) return false;
  referenceHeader = adts_.last;
  chainStart = adts_.chainStart;
  leading = adts_.leading;
  KeepProbe(data, size, adts_.lastFrame, referenceHeader.aac_frame_length);
  SetDetected(true);
  return true;
}

bool AACStreamDescriptor::DetectLOAS(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = AACHdr{};
  if (!loas_.Find(data, size, moreData)) return false;
  const AACLATMStreamMuxConfig& config = loas_.last.streamMuxConfig;
  // Without a rate no duration can be given.
  if (config.StreamCount() == 0 || config.audioSpecificConfig[0].samplingFrequency == 0) return false;
  loasReferenceHeader = loas_.last;
  chainStart = loas_.chainStart;
  leading = loas_.leading;
  KeepProbe(data, size, chainStart, loas_.first.FrameSize());
  referenceHeader.sampleRate = config.audioSpecificConfig[0].samplingFrequency;
  const uint8_t channels = config.audioSpecificConfig[0].channelConfiguration;
  referenceHeader.channelCount = channels <= 6 ? channels : 2;
  SetDetected(true);
  return true;
}

}  // namespace SPL_AAC

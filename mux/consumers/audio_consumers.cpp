/*
 * Supplies the sample rates and counts from which the framed-audio consumer computes each frame's
 * duration; a rate of 0 yields a duration of 0.
 */
#include "mux/consumers/audio_consumers.h"

namespace qva {

uint32_t AesTiming::Samples(const Header& h) {
  if (h.layer == Header::kLayer1) return 384;
  if (h.layer == Header::kLayer3 && h.sampleRate <= 24000) return 576;
  return 1152;
}

uint32_t LatmTiming::Rate(const Header& h) {
  const auto& configs = h.streamMuxConfig.audioSpecificConfig;
  return configs.empty() ? 0 : configs[0].samplingFrequency;
}

uint32_t DtsHdTiming::Rate(const Header& h) {
  if (h.core.IsValid()) return h.core.sampleRate;
  const SPL_DTS::DTSHDSubStreamHeader* first = h.FirstSubstream();
  return first ? first->referenceClock : 0;
}

uint32_t DtsHdTiming::Samples(const Header& h) {
  // A valid core takes precedence over the substream. Otherwise a duration code of 3 gives 2048
  // samples.
  if (h.core.IsValid()) return h.core.GetSamples();
  const SPL_DTS::DTSHDSubStreamHeader* first = h.FirstSubstream();
  return first ? 512u * (first->nuExSSFrameDurationCode + 1u) : 0;
}

}  // namespace qva

// PCM inputs: the parser manager cuts the frames itself and hands each to this consumer, which times it from the
// host's records or from the samples it holds.
#pragma once

#include "mux/consumers/event_consumer_base.h"
#include "mux/parse/pcm_framing.h"

namespace qva {

class CEventConsumerPCM : public CEventConsumerAudio {
 public:
  using CEventConsumerAudio::CEventConsumerAudio;
  void Notify(SPL::StreamStateHelper* /*source*/) override { CompleteAu(AuStart()); }
  // The bytes after the last whole frame at the end of the input.
  bool OnAuBoundary(int64_t position) override;
  // One frame; `au` holds its position and size.
  bool SendFrame(SPL::au_struct au, const PcmParameters& framing);

 protected:
  bool FillAuInfo(SPL::au_struct& /*au*/) override { return false; }

 private:
  void ApplyPcmTimestamp(SPL::au_struct& au, const PcmParameters& framing);

  PcmParameters framing_;
};

}  // namespace qva

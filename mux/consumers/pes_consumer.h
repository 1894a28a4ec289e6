// MPEG program-stream inputs: every PES packet, header included, is one access unit, timed by its own PTS.
#pragma once

#include "mux/consumers/event_consumer_base.h"
#include "spl/ps/ps_headers.h"

namespace qva {

class CEventConsumerPES : public CEventConsumerBase {
 public:
  using CEventConsumerBase::CEventConsumerBase;
  void Notify(SPL::StreamStateHelper* source) override;
  [[nodiscard]] bool HasPacket() const { return packet_.IsValid(); }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;
  bool ApplyTimestamp(SPL::au_struct& /*au*/) override { return false; }
  bool TakeInputTimes(int64_t position, int64_t* time, int64_t* duration, int64_t* extra) override;

 private:
  void OnPesPayload(SPL::BaseEvent* event);

  SPL_PS::PSPesPacket packet_;
};

}  // namespace qva

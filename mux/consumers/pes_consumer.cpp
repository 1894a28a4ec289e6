/*
 * Makes a unit of each PES packet, closed by the start of the next one, with time and header size
 * taken from the stored packet header.
 */
#include "mux/consumers/pes_consumer.h"

namespace qva {

void CEventConsumerPES::Notify(SPL::StreamStateHelper* source) {
  if (source->GetState() == 0 && source->GetEvent()) OnPesPayload(source->GetEvent());
}

void CEventConsumerPES::OnPesPayload(SPL::BaseEvent* event) {
  const auto* header = EventPayload<SPL_PS::PSPesPacket>(event);
  if (!header) return;
  // The previous packet ends where this one starts.
  if (packet_.IsValid()) {
    MarkPending();
    CompleteAu(event->GetPosition());
  } else {
    StartFirstUnitAt(event->GetPosition());
  }
  // Stored last, because completing the previous unit still needs the previous header.
  packet_ = *header;
}

bool CEventConsumerPES::TakeInputTimes(int64_t /*position*/, int64_t* time, int64_t* duration, int64_t* extra) {
  *time = -1;
  *extra = -1;
  *duration = 0;
  // Without a PTS the time stays -1; a PTS of 90,000 gives 27,000,000.
  if (!packet_.HasPTS()) return true;
  *time = packet_.GetPTS() * 300;  // 90 kHz to 27 MHz
  return false;
}

bool CEventConsumerPES::FillAuInfo(SPL::au_struct& au) {
  if (packet_.IsValid()) au.header_size = packet_.GetHeaderSize();
  return false;
}

}  // namespace qva

#include "mux/consumers/intra_consumers.h"

namespace qva {

// DV 720p carries two frames behind one information record: the span splits at one frame size from its end.
void CEventConsumerDV::Boundary(int64_t position) {
  const int64_t frame = stored_.frameSize;
  if (stored_.IsValid() && stored_.width == 1280 && stored_.height == 720 && frame > 0 &&
      position - AuStart() >= 2 * frame) {
    CompleteAu(position - frame);
    MarkPending();
  }
  CompleteAu(position);
}

bool CEventConsumerDV::OnAuBoundary(int64_t position) {
  if (position == AuStart()) return true;
  MarkPending();
  Boundary(position);
  ReleaseCurrent();
  return false;
}

}  // namespace qva

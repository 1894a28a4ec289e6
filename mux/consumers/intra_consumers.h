// Access units of the intra-only video formats: JPEG 2000 codestreams, VC-3 frames and DV DIF frames. Every
// frame header starts a unit and every unit is an I picture; a VC-3 interlaced frame's two field headers and DV
// 720p's frame pairs behind one information record are the special cases.
#pragma once

#include <cstdint>

#include "mux/consumers/video_consumer.h"
#include "spl/dv/dv_pipeline.h"
#include "spl/j2k/j2k_pipeline.h"
#include "spl/vc3/vc3_pipeline.h"

namespace qva {

template <class Header>
class CEventConsumerIntra : public CEventConsumerVideo {
 public:
  explicit CEventConsumerIntra(TimeQueue* timeQueue)
      : CEventConsumerVideo(timeQueue, PresentationOrder::kByPictureType, false) {}

  void Notify(SPL::StreamStateHelper* source) override {
    SPL::BaseEvent* event = source->GetEvent();
    const Header* header = event ? EventPayload<Header>(event) : nullptr;
    if (!header) return;
    const int64_t position = event->GetPosition();
    StartFirstUnitAt(position);
    if (stored_.IsValid()) MarkPending();
    if (StartsUnit(*header)) Boundary(position);
    stored_ = *header;
  }
  [[nodiscard]] const Header& Stored() const { return stored_; }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override {
    if (!stored_.IsValid()) return true;
    au.picture_type = 1;
    return false;
  }
  virtual bool StartsUnit(const Header& /*header*/) { return true; }
  virtual void Boundary(int64_t position) { CompleteAu(position); }

  Header stored_;
};

using CEventConsumerJ2K = CEventConsumerIntra<SPL_J2K::J2kHdrSIZ>;

class CEventConsumerVC3 : public CEventConsumerIntra<SPL_VC3::VC3Hdr> {
 public:
  using CEventConsumerIntra::CEventConsumerIntra;

 protected:
  // The second field header of an interlaced frame carries other field bits than the first frame's first.
  bool StartsUnit(const SPL_VC3::VC3Hdr& header) override {
    if (referenceFieldBits_ < 0) referenceFieldBits_ = header.byte5Low;
    return header.byte5Low == referenceFieldBits_;
  }

 private:
  int32_t referenceFieldBits_ = -1;
};

class CEventConsumerDV : public CEventConsumerIntra<SPL_DV::DVInfo> {
 public:
  using CEventConsumerIntra::CEventConsumerIntra;
  bool OnAuBoundary(int64_t position) override;

 protected:
  void Boundary(int64_t position) override;
};

}  // namespace qva

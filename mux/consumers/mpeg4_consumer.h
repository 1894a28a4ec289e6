// Access units of MPEG-4 Part 2 video: one per video object plane, the headers before it included. The frame
// duration comes from a fixed VOP rate, else from the host, else from the smallest step between the planes' times;
// pictures are timed only once it is settled.
#pragma once

#include <cstdint>
#include <vector>

#include "mux/consumers/video_consumer.h"
#include "spl/mpeg4/mpeg4_headers.h"

namespace qva {

class CEventConsumerMPEG4 : public CEventConsumerVideo {
 public:
  explicit CEventConsumerMPEG4(TimeQueue* timeQueue);

  void Notify(SPL::StreamStateHelper* source) override;
  // Zero bytes between units, zero stuffing before a start code belong to no unit.
  [[nodiscard]] bool ZeroRunsBelongToNoUnit() const override { return true; }
  // The headers that detection found.
  void SetVidObjLayer(const SPL_MPEG4::MPEG4HdrVisObjSeqStart& sequenceStart,
                      const SPL_MPEG4::MPEG4HdrVidObjLayer& layer);
  // The host's frame duration (27 MHz ticks) settles the duration before the stream can.
  void SetHostFrameDuration(double ticks);
  bool OnAuBoundary(int64_t position) override;
  [[nodiscard]] double GetFrameDuration(const SPL::au_struct& au) const override;
  [[nodiscard]] const SPL_MPEG4::MPEG4HdrVidObjLayer& StoredLayer() const { return layer_; }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override;
  [[nodiscard]] bool ReadyToTime() const override { return settled_ || FrameDurationFixed(); }

 private:
  void Complete(int64_t position);
  void MarkSequence(int64_t position);
  void OnLayer(int64_t position, const SPL_MPEG4::MPEG4HdrVidObjLayer& layer);
  void OnPlane(int64_t position, const SPL_MPEG4::MPEG4HdrVidObjPlane& plane);
  void TakeFixedRate();
  // The time of a plane in 1 / vop_time_increment_resolution seconds (ISO/IEC 14496-2 6.3.5).
  int64_t PlaneTime(const SPL_MPEG4::MPEG4HdrVidObjPlane& plane);
  void Settle();

  SPL_MPEG4::MPEG4HdrVisObjSeqStart sequenceStart_;
  SPL_MPEG4::MPEG4HdrVidObjLayer layer_;
  SPL_MPEG4::MPEG4HdrVidObjPlane plane_;
  bool planeInAu_ = false;
  bool planeRepeatsAnchor_ = false;
  bool settled_ = false;
  int64_t timeBase_ = 0;      // whole seconds of the last anchor plane
  int64_t lastTimeBase_ = 0;  // those of the anchor before it
  int64_t anchorTime_ = -1;
  std::vector<int64_t> planeTimes_;
};

}  // namespace qva

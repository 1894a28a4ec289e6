// The common base of the video event consumers. Pictures arrive in decode order, host times may be missing or
// belong to presentation order, and decode times must be made up. So completed access units are collected in a
// store that is held until the next anchor picture; the store is then walked in presentation order to give every
// picture a presentation and a decode time, and its records are published in decode order.
//
// Codec consumers supply the header handlers (Notify), the description of one access unit (FillAuInfo) and
// optionally their own duration rule (GetFrameDuration), and set the per-unit markers below.
#pragma once

#include <cstdint>
#include <vector>

#include "mux/consumers/event_consumer_base.h"

namespace qva {

// How a store is put into presentation order.
enum class PresentationOrder {
  kByPictureType,  // the B pictures after an anchor come before it (MPEG-4 Part 2, VC-1, intra-only formats)
  kByNumber,       // by presentation_number, a per-group count (MPEG-1/2 temporal_reference)
  kByOrderCount,   // by picture_order, a signed picture order count that restarts only at an order reset (H.264, HEVC)
};

class CEventConsumerVideo : public CEventConsumerBase {
 public:
  // header_flags bit of a unit that only holds the place of the picture before it (a not-coded plane of a packed
  // stream): it repeats that picture's time and lasts nothing, so only containers that need placeholders keep it.
  static constexpr uint32_t kRepeatsPrevious = 8;

  // `sortDecodeTimes`: decode times are re-sorted from a store's first B picture on.
  CEventConsumerVideo(TimeQueue* timeQueue, PresentationOrder order, bool sortDecodeTimes);

  // Completes the pending unit and releases both stores: at the end of the input everything comes out.
  bool OnAuBoundary(int64_t position) override;

  // The duration of one picture, 27 MHz ticks: by default the base's frame duration.
  [[nodiscard]] virtual double GetFrameDuration(const SPL::au_struct& au) const;

 protected:
  bool CompleteAu(int64_t position) override;
  bool ApplyTimestamp(SPL::au_struct& au) override;

  // False while the codec cannot time pictures yet (its frame duration is not settled): stores are then held.
  [[nodiscard]] virtual bool ReadyToTime() const { return true; }
  // Times a store and queues its records for publication in decode order; empties the store.
  bool SendAu(std::vector<SPL::au_struct>& store);
  // Releases the current store only (intra-only formats).
  void ReleaseCurrent() { SendAu(current_); }

  // Set by FillAuInfo for a picture after which no later picture is shown before it (IDR, BLA, mmco5): the
  // picture order count restarts.
  bool auResetsOrder_ = false;

  uint32_t codecWord_ = 0;
  int64_t picturePosition_ = 0;
  int64_t seqHeaderStart_ = 0;
  int64_t seqHeaderEnd_ = 0;
  bool seqHeaderPending_ = false;
  bool groupHeaderPending_ = false;
  bool closedGroup_ = false;
  uint32_t headerState_ = 100;
  int64_t lastNalPosition_ = -1;

 private:
  void Store(SPL::au_struct& au);
  [[nodiscard]] bool IsAnchor(const SPL::au_struct& au) const;
  // Indices of `store` in presentation order; every record is visited once.
  [[nodiscard]] std::vector<size_t> PresentationWalk(const std::vector<SPL::au_struct>& store) const;
  void DeriveDecodeTime(SPL::au_struct& au);
  // Gives the first record of the walk a time from the next timed record, when it has none; its index or -1.
  int BackfillFirstTime(std::vector<SPL::au_struct>& store);
  void EstimateStartDelay();

  PresentationOrder order_;
  bool sortDecodeTimes_;
  bool reorderActive_ = false;
  int64_t previousAnchorTime_ = -1;
  double lastFrameDuration_ = 0.0;
  double startDelay_ = -1.0;
  int64_t lastAnchorPts_ = -1;
  std::vector<SPL::au_struct> current_;
  std::vector<SPL::au_struct> preroll_;
};

}  // namespace qva

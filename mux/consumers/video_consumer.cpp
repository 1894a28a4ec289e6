/*
 * Collects completed units in two stores and times each store as a batch. CompleteAu builds a
 * record from FillAuInfo and the per-unit markers, and Store puts it into preroll_ until
 * reordering starts, into current_ after that. An anchor or the end of the input releases both
 * through SendAu, which gives each record a presentation time, then a decode time. The running
 * time, the last anchor's time and the start delay carry over from one store to the next, so
 * preroll_ has to go out before current_.
 */
#include "mux/consumers/video_consumer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qva {
namespace {

constexpr uint8_t kI = 1;
constexpr uint8_t kP = 2;
constexpr uint8_t kB = 3;
constexpr int64_t kOneSecond = 27'000'000;
// Decode-time fallbacks when the frame duration is unknown: three frames and one frame at 25 frames per second.
constexpr int64_t kThreeFramesAt25 = 3'240'000;
constexpr int64_t kOneFrameAt25 = 1'080'000;
// Pictures held before the first I picture when no I picture comes.
constexpr size_t kMaxPreroll = 12;

bool IsIOrP(const SPL::au_struct& au) { return au.picture_type == kI || au.picture_type == kP; }

}  // namespace

CEventConsumerVideo::CEventConsumerVideo(TimeQueue* timeQueue, PresentationOrder order, bool sortDecodeTimes)
    : CEventConsumerBase(timeQueue), order_(order), sortDecodeTimes_(sortDecodeTimes) {}

double CEventConsumerVideo::GetFrameDuration(const SPL::au_struct& /*au*/) const { return FrameDuration(); }

bool CEventConsumerVideo::OnAuBoundary(int64_t position) {
  const bool known = CEventConsumerBase::OnAuBoundary(position);
  // Store makes this estimate when a second anchor arrives; an input that ends before that still
  // needs it here, while the stores are full.
  if (reorderActive_ && startDelay_ < 0) EstimateStartDelay();
  SendAu(preroll_);
  SendAu(current_);
  return known;
}

bool CEventConsumerVideo::CompleteAu(int64_t position) {
  if (!Pending()) return false;
  SPL::au_struct au = SPL::au_struct::Zeroed();
  // Cleared for each unit before FillAuInfo may set it; Store and IsAnchor read it further down
  // for this same unit.
  auResetsOrder_ = false;
  // Without a picture these bytes become part of the next unit.
  if (FillAuInfo(au)) return true;
  const int64_t start = AuStart();
  au.size = au.payload_size = static_cast<uint32_t>(UnitEnd(start, position) - start);
  au.position = start;
  if (picturePosition_ > start && picturePosition_ < position)
    au.time_offset = static_cast<uint32_t>(picturePosition_ - start);
  if (seqHeaderPending_) {
    au.header_flags |= SPL::au_struct::kHasSequenceHeader;
    // A header that starts before the unit counts as offset 0.
    au.seq_header_offset = static_cast<uint32_t>(std::max<int64_t>(0, seqHeaderStart_ - start));
    seqHeaderPending_ = false;
    if (seqHeaderEnd_ > seqHeaderStart_) au.seq_header_size = static_cast<uint32_t>(seqHeaderEnd_ - seqHeaderStart_);
  }
  if (groupHeaderPending_) {
    au.header_flags |= SPL::au_struct::kHasGroupHeader;
    groupHeaderPending_ = false;
    if (closedGroup_) au.header_flags |= SPL::au_struct::kClosedGroup;
  }
  // Host times are looked up at the picture header, not at the unit's start: a unit at 1000 with
  // its picture at 1040 asks for 1040.
  TakeInputTimes(start + au.time_offset, &au.pts, &au.duration, &au.extra_time);
  SetAuStart(position);
  Store(au);
  picturePosition_ = std::max(picturePosition_, position);
  ClearPending();
  return false;
}

bool CEventConsumerVideo::IsAnchor(const SPL::au_struct& au) const {
  if (order_ != PresentationOrder::kByOrderCount) return IsIOrP(au);
  // A picture that no stored picture follows in presentation starts the next group.
  if (auResetsOrder_ || current_.empty()) return true;
  // With orders 8, 4 and 2 stored, a picture of order 6 joins them, while one of order 16 releases
  // them.
  return std::all_of(current_.begin(), current_.end(),
                     [&](const SPL::au_struct& stored) { return au.picture_order > stored.picture_order; });
}

void CEventConsumerVideo::Store(SPL::au_struct& au) {
  if (!reorderActive_) {
    const bool starts = au.picture_type == kI || (order_ == PresentationOrder::kByOrderCount && auResetsOrder_);
    if (!starts && (preroll_.size() <= kMaxPreroll || au.picture_type == kB)) {
      preroll_.push_back(au);
      return;
    }
    reorderActive_ = true;
    current_.push_back(au);
    return;
  }
  if (IsAnchor(au)) {
    // The estimate reads both stores, so it comes before SendAu empties them. The anchor itself
    // opens the next store.
    if (startDelay_ < 0) EstimateStartDelay();
    SendAu(preroll_);
    SendAu(current_);
  }
  current_.push_back(au);
}

std::vector<size_t> CEventConsumerVideo::PresentationWalk(const std::vector<SPL::au_struct>& store) const {
  // The walk holds indices and leaves the store in decode order, the order in which SendAu
  // publishes. The stable sorts keep decode order among equal keys.
  std::vector<size_t> walk(store.size());
  std::iota(walk.begin(), walk.end(), 0);
  switch (order_) {
    case PresentationOrder::kByOrderCount:
      std::stable_sort(walk.begin(), walk.end(),
                       [&](size_t a, size_t b) { return store[a].picture_order < store[b].picture_order; });
      break;
    case PresentationOrder::kByNumber:
      std::stable_sort(walk.begin(), walk.end(),
                       [&](size_t a, size_t b) { return store[a].presentation_number < store[b].presentation_number; });
      break;
    case PresentationOrder::kByPictureType: {
      // B pictures before the first anchor come first; then each anchor follows the B pictures decoded after it.
      // Placeholders come last: they repeat a time already given.
      std::vector<size_t> pictures;
      std::vector<size_t> placeholders;
      for (size_t i = 0; i < store.size(); ++i)
        (store[i].header_flags & kRepeatsPrevious ? placeholders : pictures).push_back(i);
      walk.clear();
      size_t k = 0;
      for (; k < pictures.size() && store[pictures[k]].picture_type == kB; ++k) walk.push_back(pictures[k]);
      // Decoded as I P B B (0 1 2 3), the walk becomes 0 2 3 1.
      while (k < pictures.size()) {
        const size_t anchor = pictures[k++];
        for (; k < pictures.size() && store[pictures[k]].picture_type == kB; ++k) walk.push_back(pictures[k]);
        walk.push_back(anchor);
      }
      walk.insert(walk.end(), placeholders.begin(), placeholders.end());
      break;
    }
  }
  return walk;
}

bool CEventConsumerVideo::ApplyTimestamp(SPL::au_struct& au) {
  // A placeholder leaves the running time alone, so the next picture is timed as if it were not
  // there. True means that no time could be given.
  if (au.header_flags & kRepeatsPrevious) {
    au.pts = lastAnchorPts_;
    au.duration = 0;
    return au.pts < 0;
  }
  if (au.pts >= 0) {
    SetRunningTime(static_cast<double>(au.pts));
  } else {
    if (FrameDuration() == 0.0) return true;
    if (lastFrameDuration_ == 0.0) lastFrameDuration_ = FrameDuration();
    // A missing time continues from the picture shown before it: after 5,400,000 with a length of
    // 1,080,000 comes 6,480,000. A negative running time means that none has been set, and
    // counting starts at 0.
    SetRunningTime(RunningTime() < 0 ? 0.0 : RunningTime() + lastFrameDuration_);
    au.pts = static_cast<int64_t>(RunningTime());
  }
  if (IsIOrP(au)) lastAnchorPts_ = au.pts;
  lastFrameDuration_ = GetFrameDuration(au);
  // A picture lasts its own length (field repeats included) unless the host said otherwise.
  if (au.duration <= 0) au.duration = static_cast<int64_t>(lastFrameDuration_);
  return false;
}

void CEventConsumerVideo::DeriveDecodeTime(SPL::au_struct& au) {
  if (!IsIOrP(au)) {
    au.dts = au.pts;
    return;
  }
  const double frame = FrameDuration();
  const int64_t three_frames = frame > 0 ? static_cast<int64_t>(3 * frame) : kThreeFramesAt25;
  if (previousAnchorTime_ >= 0) {
    au.dts = previousAnchorTime_;
    if (std::llabs(au.pts - previousAnchorTime_) > kOneSecond) au.dts = au.pts - three_frames;
  } else if (startDelay_ > 0) {
    au.dts = au.pts - static_cast<int64_t>(startDelay_);
  } else if (au.pts > 0) {
    au.dts = au.pts - three_frames;
  } else {
    au.dts = au.pts - (frame > 0 ? static_cast<int64_t>(GetFrameDuration(au)) : kOneFrameAt25);
  }
  // Keeps the presentation time, not the decode time: it is the next anchor's decode time.
  previousAnchorTime_ = au.pts;
}

bool CEventConsumerVideo::SendAu(std::vector<SPL::au_struct>& store) {
  if (store.empty() || !ReadyToTime()) return false;
  for (const size_t i : PresentationWalk(store)) {
    ApplyTimestamp(store[i]);
    DeriveDecodeTime(store[i]);
  }
  // Times were given in presentation order, so they may fall in decode order. The same values are
  // handed out again in rising order from the first B picture on: 5, 3, 4 become 3, 4, 5. A store
  // without B pictures is left as it is.
  if (sortDecodeTimes_ && order_ != PresentationOrder::kByPictureType && store.size() > 1) {
    const auto first_b =
        std::find_if(store.begin(), store.end(), [](const SPL::au_struct& au) { return au.picture_type == kB; });
    std::vector<int64_t> times;
    for (auto it = first_b; it != store.end(); ++it) times.push_back(it->dts);
    std::sort(times.begin(), times.end());
    for (auto it = first_b; it != store.end(); ++it) it->dts = times[it - first_b];
  }
  for (const SPL::au_struct& au : store) PublishAu(au);
  store.clear();
  return false;
}

int CEventConsumerVideo::BackfillFirstTime(std::vector<SPL::au_struct>& store) {
  const std::vector<size_t> walk = PresentationWalk(store);
  if (walk.empty()) return -1;
  SPL::au_struct& first = store[walk[0]];
  if (first.pts >= 0) return static_cast<int>(walk[0]);
  double before = GetFrameDuration(first);
  for (size_t k = 1; k < walk.size(); ++k) {
    const SPL::au_struct& next = store[walk[k]];
    if (next.pts >= 0) {
      // Subtracts the lengths of the pictures shown before the timed one: if the third has
      // 3,240,000 and each lasts 1,080,000, the first gets 1,080,000. A negative result is dropped
      // and the record stays untimed.
      if (next.pts - before >= 0) first.pts = static_cast<int64_t>(next.pts - before);
      break;
    }
    before += GetFrameDuration(next);
  }
  return static_cast<int>(walk[0]);
}

void CEventConsumerVideo::EstimateStartDelay() {
  if (!preroll_.empty()) {
    const int i = BackfillFirstTime(preroll_);
    if (i >= 0 && preroll_[i].pts < 0) {
      const int j = BackfillFirstTime(current_);
      if (j < 0 || current_[j].pts < 0) {
        preroll_[i].pts = 0;
      } else {
        int64_t total = 0;
        for (const SPL::au_struct& au : preroll_) total += static_cast<int64_t>(GetFrameDuration(au));
        // No preroll record has a time, so the preroll is placed to end where the current store
        // begins, but not before 0.
        preroll_[i].pts = std::max<int64_t>(0, current_[j].pts - total);
      }
    }
    // The delay covers the leading B pictures, the first anchor and the B pictures shown before it.
    double delay = 0;
    size_t k = 0;
    for (; k < preroll_.size() && preroll_[k].picture_type == kB; ++k) delay += GetFrameDuration(preroll_[k]);
    if (k < preroll_.size()) delay += GetFrameDuration(preroll_[k++]);
    for (; k < preroll_.size() && preroll_[k].picture_type == kB; ++k) delay += GetFrameDuration(preroll_[k]);
    if (delay > 0) startDelay_ = delay;
  } else {
    const int j = BackfillFirstTime(current_);
    if (j >= 0 && current_[j].pts < 0) current_[j].pts = 0;
  }
  if (startDelay_ < 0) {
    startDelay_ = 0;
    for (const SPL::au_struct& au : current_) startDelay_ += GetFrameDuration(au);
  }
}

}  // namespace qva

/*
 * Turns the boundaries a parser reports into published access units: the pending unit gets its
 * codec fields from FillAuInfo, its size from two positions, and its times from the host's queue
 * or by extrapolation. The fields auStart_, auEnd_, pending_ and closed_ carry this state from
 * call to call. Finished records wait in held_ until SendInit has published the init record, then
 * go out in order. The binary consumer skips the boundary logic and hands its units straight to
 * PublishAu.
 */
#include "mux/consumers/event_consumer_base.h"

#include <algorithm>

namespace qva {

bool CEventConsumerBase::OnAuBoundary(int64_t position) {
  if (closed_) {
    // The unit before was complete when the parser passed its end: this one starts afresh.
    closed_ = false;
    auStart_ = position;
    auEnd_ = -1;
    pending_ = false;
    return false;
  }
  if (position == auStart_) return true;
  pending_ = true;
  return CompleteAu(position);
}

bool CEventConsumerBase::OnInputEnd(int64_t end) {
  if (auEnd_ > end) return true;  // auEnd_ is -1 unless the pending unit's header stated its length
  OnAuBoundary(end);
  return false;
}

bool CEventConsumerBase::CompleteAu(int64_t position) {
  if (!pending_) return false;
  SPL::au_struct au = SPL::au_struct::Zeroed();
  // Failure leaves auStart_ and pending_ as they were, so the unit grows until a later boundary.
  // No time record may be taken before this check, or the later attempt would miss it.
  if (FillAuInfo(au)) return true;
  const int64_t end = UnitEnd(auStart_, auEnd_ > auStart_ && auEnd_ < position ? auEnd_ : position);
  au.size = static_cast<uint32_t>(end - auStart_);
  au.payload_size = au.size;
  au.position = auStart_;
  TakeInputTimes(auStart_, &au.pts, &au.duration, &au.extra_time);
  ApplyTimestamp(au);
  au.dts = au.pts;
  auStart_ = position;
  auEnd_ = -1;
  pending_ = false;
  PublishAu(au);
  return false;
}

void CEventConsumerBase::OnPassed(int64_t position) {
  if (!firstUnitStarted_ || closed_ || auEnd_ <= auStart_ || auEnd_ >= position) return;
  pending_ = true;
  // With a unit at 100, a stated end of 300 and the parser at 350, the unit ends at 300; closed_
  // then makes a header at 360 start afresh there.
  if (CompleteAu(auEnd_)) return;
  closed_ = true;
}

int64_t CEventConsumerBase::UnitEnd(int64_t start, int64_t end) const {
  if (!held_bytes_ || !ZeroRunsBelongToNoUnit()) return end;
  return held_bytes_->EndOfNonZero(start, end);
}

bool CEventConsumerBase::TakeInputTimes(int64_t position, int64_t* time, int64_t* duration, int64_t* extra) {
  *time = -1;
  *extra = -1;
  *duration = 0;
  if (!timeQueue_) return true;
  bool none = true;
  MuxInputTime record;
  // Records at 0 and 500 are both taken for a unit at 600, and the later one's time wins; a
  // duration or extra time that only the earlier one had is kept.
  while (timeQueue_->Peek(0, &record) && static_cast<int64_t>(record.position) <= position) {
    none = false;
    *time = record.time;
    if (record.end_time > record.time) *duration = record.end_time - record.time;
    if (record.extra_valid) *extra = record.extra_time;
    timeQueue_->Pop();
  }
  return none;
}

bool CEventConsumerBase::ApplyTimestamp(SPL::au_struct& au) {
  if (au.pts >= 0) {
    runningTime_ = static_cast<double>(au.pts);
  } else {
    const double step = lastUnitLength_ > 0 ? lastUnitLength_ : frameDuration_;
    if (step <= 0) return true;
    // The first untimed unit starts at 0; with a step of 900900 the next gets 900900. The sum
    // stays a double so that fractions of a tick carry over.
    runningTime_ = runningTime_ < 0 ? 0.0 : runningTime_ + step;
    au.pts = static_cast<int64_t>(runningTime_);
  }
  // A unit lasts its own length unless the host said otherwise.
  if (au.duration > 0) {
    lastUnitLength_ = static_cast<double>(au.duration);
  } else {
    au.duration = static_cast<int64_t>(frameDuration_);
    lastUnitLength_ = frameDuration_;
  }
  return false;
}

void CEventConsumerBase::PublishAu(const SPL::au_struct& au, SPL::E_GenericParserState state) {
  publishedEnd_ = std::max(publishedEnd_, au.position + int64_t{au.size});
  if (!initSent_) {
    held_.emplace_back(au, state);
    return;
  }
  SPL::au_struct copy = au;
  auEvent_.Set(&copy, 0, nullptr, 0, false);
  Publish(state, &auEvent_);
}

void CEventConsumerBase::SendBitrateChange(uint32_t bitrate) {
  SPL::bitrate_change_struct change{bitrate};
  bitrateEvent_.Set(&change, 0, nullptr, 0, false);
  Publish(SPL::GenericBitrateChange, &bitrateEvent_);
}

void CEventConsumerBase::SendInit(const SPL::init_struct& init) {
  SPL::init_struct copy = init;
  initEvent_.Set(&copy, 0, nullptr, 0, false);
  Publish(SPL::GenericInit, &initEvent_);
  // Has to be set before the loop: PublishAu would otherwise put each record back into held_ and
  // the loop would not end.
  initSent_ = true;
  while (!held_.empty()) {
    const auto [au, state] = held_.front();
    held_.pop_front();
    PublishAu(au, state);
  }
}

bool CEventConsumerBinary::SubmitBlock(const MuxAuInfo& unit, uint8_t pictureType) {
  SPL::au_struct au = SPL::au_struct::Zeroed();
  au.position = static_cast<int64_t>(unit.position);
  au.pts = au.dts = unit.time;
  au.duration = unit.second_time > unit.time ? unit.second_time - unit.time : 0;
  au.size = au.payload_size = unit.byte_count;
  au.picture_type = pictureType;
  // A binary unit takes its time from its own announcement.
  if (timeQueue()) timeQueue()->Clear();
  PublishAu(au);
  return false;
}

bool CEventConsumerBinary::SendAu(SPL::au_struct* au) {
  PublishAu(*au);
  return false;
}

}  // namespace qva

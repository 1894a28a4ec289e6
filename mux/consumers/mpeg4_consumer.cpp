/*
 * Turns MPEG-4 Part 2 header and plane events into access units and works out the frame duration
 * they are timed with. Notify keeps a header state that decides whether an event closes the unit
 * in progress. OnPlane stores the plane and its time, and FillAuInfo later describes the unit from
 * the stored plane and layer, so a unit must be completed before new headers overwrite them. The
 * duration is settled once, and later sources leave it alone.
 */
#include "mux/consumers/mpeg4_consumer.h"

#include <algorithm>

namespace qva {
namespace {

using namespace SPL_MPEG4;

// Header states: a plane completes the unit before it; sequence-level headers complete one after a plane.
constexpr uint32_t kStatePlane = 30;
constexpr uint32_t kStateGroup = 50;
constexpr uint32_t kStateSequence = 60;
// Planes whose times are looked at before the frame duration is settled.
constexpr size_t kPlanesToSettle = 16;
constexpr double kTicksPerSecond = 27'000'000.0;
constexpr double kFrameAt25 = 1'080'000.0;

// Joins the two halves of a rate counted in units of 400 bit/s: halves 0 and 2500 give 1,000,000.
// 0 means that the layer declares no rate.
uint32_t LayerBitRate(const MPEG4HdrVidObjLayer& layer) {
  if (!layer.vol_control_parameters || !layer.vbv_parameters) return 0;
  return ((uint32_t{layer.first_half_bit_rate} << 15) | layer.latter_half_bit_rate) * 400;
}

}  // namespace

CEventConsumerMPEG4::CEventConsumerMPEG4(TimeQueue* timeQueue)
    : CEventConsumerVideo(timeQueue, PresentationOrder::kByPictureType, false) {}

void CEventConsumerMPEG4::TakeFixedRate() {
  if (settled_ || !layer_.IsValid() || !layer_.fixed_vop_rate || layer_.fixed_vop_time_increment == 0 ||
      layer_.vop_time_increment_resolution == 0)
    return;
  // An increment of 1001 at a resolution of 30000 gives 900,900 ticks. The checks above keep zero
  // out of the division and leave an undeclared rate to the other sources.
  SetFrameDuration(kTicksPerSecond * layer_.fixed_vop_time_increment / layer_.vop_time_increment_resolution);
  settled_ = true;
}

void CEventConsumerMPEG4::SetVidObjLayer(const MPEG4HdrVisObjSeqStart& sequenceStart,
                                         const MPEG4HdrVidObjLayer& layer) {
  sequenceStart_ = sequenceStart;
  layer_ = layer;
  TakeFixedRate();
}

void CEventConsumerMPEG4::SetHostFrameDuration(double ticks) {
  if (settled_ || ticks <= 0) return;
  SetFrameDuration(ticks);
  settled_ = true;
}

void CEventConsumerMPEG4::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  const int64_t position = event->GetPosition();
  const bool have_sequence = sequenceStart_.IsValid() || layer_.IsValid();
  if (const auto* sequence = EventPayload<MPEG4HdrVisObjSeqStart>(event)) {
    StartFirstUnitAt(position);
    if (headerState_ < kStateSequence) Complete(position);
    MarkSequence(position);
    sequenceStart_ = *sequence;
    headerState_ = kStateSequence;
  } else if (EventPayload<MPEG4HdrVidObj>(event)) {
    StartFirstUnitAt(position);
    // In a run of sequence start, object and layer headers only the first passes this test, so
    // seqHeaderStart_ stays at the start of the run.
    if (headerState_ < kStateGroup) {
      Complete(position);
      MarkSequence(position);
    }
    headerState_ = kStateSequence;
  } else if (const auto* layer = EventPayload<MPEG4HdrVidObjLayer>(event)) {
    StartFirstUnitAt(position);
    if (headerState_ < kStateGroup) {
      Complete(position);
      MarkSequence(position);
    }
    OnLayer(position, *layer);
    headerState_ = kStateSequence;
  } else if (const auto* group = EventPayload<MPEG4HdrGOV>(event)) {
    if (!have_sequence) return;
    if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
    if (headerState_ < kStateGroup) Complete(position);
    groupHeaderPending_ = true;
    // The time code replaces the seconds counted so far: 01:02:03 sets 3723, and the next anchor
    // plane counts on from there.
    timeBase_ = group->time_code_hours * 3600 + group->time_code_minutes * 60 + group->time_code_seconds;
    headerState_ = kStateGroup;
  } else if (const auto* plane = EventPayload<MPEG4HdrVidObjPlane>(event)) {
    if (!have_sequence) return;
    if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
    StartFirstUnitAt(position);
    // After a group or sequence header the state is above kStatePlane, so the plane joins those
    // headers; a plane directly after a plane closes the unit.
    if (headerState_ <= kStatePlane) Complete(position);
    OnPlane(position, *plane);
    headerState_ = kStatePlane;
  }
}

void CEventConsumerMPEG4::MarkSequence(int64_t position) {
  seqHeaderStart_ = position;
  seqHeaderEnd_ = 0;
  seqHeaderPending_ = true;
}

// Only a unit that holds a plane is complete; headers before a plane join it.
void CEventConsumerMPEG4::Complete(int64_t position) {
  if (!planeInAu_) return;
  MarkPending();
  CompleteAu(position);
}

void CEventConsumerMPEG4::OnLayer(int64_t /*position*/, const MPEG4HdrVidObjLayer& layer) {
  // The old rate has to be read before layer_ is replaced. A change is announced only between two
  // declared rates, so the first layer announces none.
  const uint32_t old_rate = layer_.IsValid() ? LayerBitRate(layer_) : 0;
  const uint32_t new_rate = LayerBitRate(layer);
  if (old_rate != 0 && new_rate != 0 && new_rate != old_rate) SendBitrateChange(new_rate);
  layer_ = layer;
  TakeFixedRate();
}

// Moves the second counters at each anchor, so it must run once per plane, in stream order. With
// resolution 25 and timeBase_ 4, an anchor with moduloTimeBase 1 and increment 2 gives 5 * 25 + 2
// = 127; a B plane after it with moduloTimeBase 0 and increment 24 counts from 4 and gives 124.
int64_t CEventConsumerMPEG4::PlaneTime(const MPEG4HdrVidObjPlane& plane) {
  const int64_t resolution = layer_.vop_time_increment_resolution;
  // Anchors count whole seconds from the anchor before them; B planes from the anchor before the last.
  if (plane.vop_coding_type != MPEG4HdrVidObjPlane::kB) {
    lastTimeBase_ = timeBase_;
    timeBase_ += plane.moduloTimeBase;
    return timeBase_ * resolution + plane.vop_time_increment;
  }
  return (lastTimeBase_ + plane.moduloTimeBase) * resolution + plane.vop_time_increment;
}

void CEventConsumerMPEG4::OnPlane(int64_t position, const MPEG4HdrVidObjPlane& plane) {
  plane_ = plane;
  planeInAu_ = true;
  picturePosition_ = position;
  if (!layer_.IsValid() || layer_.vop_time_increment_resolution == 0) return;
  const int64_t time = PlaneTime(plane);
  // A plane that is not coded and repeats its anchor's time only holds a place (packed B pictures).
  planeRepeatsAnchor_ = !plane.vop_coded && time == anchorTime_;
  if (plane.vop_coding_type != MPEG4HdrVidObjPlane::kB && !planeRepeatsAnchor_) anchorTime_ = time;
  if (!settled_ && !planeRepeatsAnchor_) {
    planeTimes_.push_back(time);
    if (planeTimes_.size() >= kPlanesToSettle) Settle();
  }
}

// The smallest step between the planes' times is one frame.
void CEventConsumerMPEG4::Settle() {
  if (settled_) return;
  // Planes arrive in coding order, so neighbours in time are found only after sorting: 0, 3003,
  // 1001, 2002 at resolution 30000 give a step of 1001. Equal times are skipped, and without two
  // different times 25 frames per second is assumed.
  std::sort(planeTimes_.begin(), planeTimes_.end());
  int64_t step = 0;
  for (size_t i = 1; i < planeTimes_.size(); ++i) {
    const int64_t d = planeTimes_[i] - planeTimes_[i - 1];
    if (d > 0 && (step == 0 || d < step)) step = d;
  }
  const uint32_t resolution = layer_.vop_time_increment_resolution;
  SetFrameDuration(step > 0 && resolution > 0 ? kTicksPerSecond * step / resolution : kFrameAt25);
  settled_ = true;
  planeTimes_.clear();
}

bool CEventConsumerMPEG4::OnAuBoundary(int64_t position) {
  // Settling first makes ReadyToTime true before the base class handles the boundary, even when
  // fewer than kPlanesToSettle planes have come.
  Settle();
  return CEventConsumerVideo::OnAuBoundary(position);
}

bool CEventConsumerMPEG4::FillAuInfo(SPL::au_struct& au) {
  if (!planeInAu_) return true;
  planeInAu_ = false;
  switch (plane_.vop_coding_type) {
    case MPEG4HdrVidObjPlane::kI: au.picture_type = 1; break;
    case MPEG4HdrVidObjPlane::kP:
    case MPEG4HdrVidObjPlane::kS: au.picture_type = 2; break;  // a sprite plane predicts like a P plane
    case MPEG4HdrVidObjPlane::kB: au.picture_type = 3; break;
  }
  // Overrides the type set above; GetFrameDuration answers 0 for this flag, so the place holder
  // takes up no time.
  if (planeRepeatsAnchor_) {
    au.picture_type = 0;
    au.header_flags |= kRepeatsPrevious;
  }
  if (layer_.IsValid() && !layer_.interlaced) au.progressive_frame = 1;
  return false;
}

double CEventConsumerMPEG4::GetFrameDuration(const SPL::au_struct& au) const {
  return au.header_flags & kRepeatsPrevious ? 0.0 : FrameDuration();
}

}  // namespace qva

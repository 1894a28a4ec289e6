/*
 * Groups H.264 slices into pictures and publishes each frame or field pair as one access unit.
 * Headers that arrive after a picture's slices are collected in next_, while current_ holds the
 * picture whose slices came last. A slice that opens a new frame completes current_ at boundary_,
 * then next_ takes its place; a further slice of the same frame discards what next_ gathered.
 * Completion moves current_ to completing_, from which FillAuInfo describes the unit while
 * CompleteAu runs. Bit-rate changes found in an SPS travel in the same record, so they go out with
 * the picture they precede.
 */
#include "mux/consumers/h264_consumer.h"

#include <algorithm>
#include <limits>

#include "spl/h264/h264_nal.h"
#include "spl/h264/h264_stream.h"

namespace qva {
namespace {

using namespace SPL_H264;

constexpr uint32_t kNoDelay = 0xFFFFFFFF;
constexpr uint32_t kPayloadBufferingPeriod = 0;
constexpr uint32_t kPayloadPicTiming = 1;

// The NAL HRD bit rate of E.2.2, bits per second; 0 without NAL HRD parameters.
uint32_t NalBitRate(const H264HdrSeqParSet& sps) {
  if (!sps.vui_parameters_present_flag || !sps.nal_hrd_parameters_present_flag) return 0;
  const uint64_t rate = (uint64_t{sps.nal_hrd.bit_rate_value_minus1[0]} + 1)
                        << std::min(6 + sps.nal_hrd.bit_rate_scale, 31u);
  return static_cast<uint32_t>(std::min<uint64_t>(rate, std::numeric_limits<uint32_t>::max()));
}

bool HasTiming(const H264HdrSeqParSet& sps) {
  return sps.vui_parameters_present_flag && sps.timing_info_present_flag && sps.num_units_in_tick > 0 &&
         sps.time_scale > 0;
}

// Two ticks per frame (E.2.1): 27 MHz ticks.
double FrameTicks(const H264HdrSeqParSet& sps) {
  // A time scale of 50 with one unit per tick is 25 frames a second, or 1080000 ticks. Callers
  // check HasTiming first, since a zero in either field would end in a division by zero.
  return 27'000'000.0 / ((static_cast<double>(sps.time_scale) / sps.num_units_in_tick) * 0.5);
}

// slice_type 0 to 9 (7.4.3); SP slices count as P and SI slices as I.
uint8_t PictureType(uint32_t slice_type) {
  switch (slice_type % 5) {
    case 0:
    case 3: return 2;
    case 1: return 3;
    case 2:
    case 4: return 1;
  }
  return 0;
}

}  // namespace

CEventConsumerH264::CEventConsumerH264(TimeQueue* timeQueue)
    : CEventConsumerVideo(timeQueue, PresentationOrder::kByOrderCount, true) {
  headerState_ = 0;
}

// Seeds sps_ so that slices are accepted before an SPS has passed through Notify, and gives
// OnSeqParSet something to compare the first one with.
void CEventConsumerH264::SetSequence(const H264HdrSeqParSet& sps, const H264HdrSubSetSeqParSet& subsetSps) {
  sps_ = sps;
  subsetSps_ = subsetSps;
  if (sps_.IsValid() && HasTiming(sps_)) SetFrameDuration(FrameTicks(sps_));
}

void CEventConsumerH264::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  // The MVC view splitter listens to every header event.
  Publish(SPL::GenericParserEvent, event);
  const int64_t position = event->GetPosition();
  if (const auto* sps = EventPayload<H264HdrSeqParSet>(event)) {
    OnSeqParSet(position, *sps);
  } else if (const auto* sei = EventPayload<H264HdrSEI>(event)) {
    OnSEI(position, *sei);
  } else if (const auto* slice = EventPayload<H264HdrSlice>(event)) {
    OnSlice(position, *slice);
  } else if (EventPayload<H264HdrPictParSet>(event) || EventPayload<H264HdrAccessUD>(event) ||
             EventPayload<H264HdrPrefix>(event) || EventPayload<H264HdrSubSetSeqParSet>(event)) {
    OnNonVcl(position);
  }
}

// A non-VCL NAL unit after a picture's slices ends that picture's access unit; before a picture's first slice it
// belongs to that picture. The parameter-set region of a unit runs from its SPS to the next PPS, SEI or slice.
void CEventConsumerH264::OnNonVcl(int64_t position) {
  if (current_.in_use && boundary_ < 0) boundary_ = position;
  if (next_.first_nal_position < 0) next_.first_nal_position = position;
  if (next_.sps_present && next_.sps_end == 0) next_.sps_end = position;
}

void CEventConsumerH264::OnSeqParSet(int64_t position, const H264HdrSeqParSet& sps) {
  if (next_.sps_present && next_.sps_end == 0) next_.sps_end = position;
  // SPS at 100, SPS at 140 and PPS at 180 form one region from 100 to 180: at 140 the open region
  // is closed and found to end right here, so its start is kept. An SPS after the PPS starts a new
  // region.
  const bool region_open = next_.sps_present && next_.sps_end == position;
  OnNonVcl(position);
  if (sps_.IsValid()) {
    const uint32_t old_rate = NalBitRate(sps_);
    const uint32_t new_rate = NalBitRate(sps);
    // A change counts only between two known rates, and has to be found before sps_ is overwritten
    // below. It waits in next_ because the current picture still belongs to the old rate.
    if (new_rate != 0 && old_rate != 0 && new_rate != old_rate) {
      next_.bit_rate_changed = true;
      next_.new_bit_rate = new_rate;
    }
    if (HasTiming(sps) && HasTiming(sps_) &&
        (sps.num_units_in_tick != sps_.num_units_in_tick || sps.time_scale != sps_.time_scale)) {
      next_.frame_duration_valid = true;
      next_.frame_duration = FrameTicks(sps);
    }
  } else if (HasTiming(sps)) {
    next_.frame_duration_valid = true;
    next_.frame_duration = FrameTicks(sps);
  }
  sps_ = sps;
  // A run of parameter sets is one region, from the first SPS on.
  if (!region_open) {
    next_.sps_present = true;
    next_.sps_position = position;
  }
  next_.sps_end = 0;
}

void CEventConsumerH264::OnSEI(int64_t position, const H264HdrSEI& sei) {
  OnNonVcl(position);
  // The delay is in 90 kHz units, so 45000 becomes 13500000 ticks, half a second.
  if (sei.HasPayloadType(kPayloadBufferingPeriod) && sei.buffering_period.nal_cpb_count > 0)
    codecWord_ = sei.buffering_period.nal_initial_cpb_removal_delay[0] * 300;
  if (!sei.HasPayloadType(kPayloadPicTiming) || !sps_.IsValid()) return;
  previousCpbRemovalDelay_ = currentCpbRemovalDelay_;
  currentCpbRemovalDelay_ = sei.pic_timing.cpb_removal_delay;
  if (!sps_.fixed_frame_rate_flag && HasTiming(sps_) && previousCpbRemovalDelay_ != kNoDelay &&
      currentCpbRemovalDelay_ != kNoDelay) {
    // Removal delays count clock ticks from a buffering period, so the difference is the distance
    // between two pictures. Where a new period restarts the count, say from 8 to 2, it is negative
    // and ignored. With a time scale of 50, one unit per tick and a difference of 2, a frame lasts
    // 1080000 ticks.
    const int32_t delta = static_cast<int32_t>(currentCpbRemovalDelay_ - previousCpbRemovalDelay_);
    if (delta > 0) {
      const double ticks = 27'000'000.0 / ((static_cast<double>(sps_.time_scale) / sps_.num_units_in_tick) / delta);
      // Only the first usable difference sets the duration directly; later ones count only when
      // the SPS timing has changed since, and then wait for their picture.
      const bool pair_set = timingScale_ > 0 && timingTick_ > 0;
      if (!pair_set) {
        SetFrameDuration(ticks);
      } else if (timingScale_ != sps_.time_scale || timingTick_ != sps_.num_units_in_tick) {
        next_.frame_duration_valid = true;
        next_.frame_duration = ticks;
      }
      timingScale_ = sps_.time_scale;
      timingTick_ = sps_.num_units_in_tick;
    }
  }
  if (sps_.pic_struct_present_flag) {
    // Clears what an earlier SEI of the same picture set. GetFrameDuration reads the flags back as
    // lengths: pic_struct 5 and 6 last 1.5 frames, 7 lasts 2 and 8 lasts 3.
    next_.progressive_frame = next_.repeat_first_field = next_.top_field_first = 0;
    switch (sei.pic_timing.pic_struct) {
      case 0: next_.progressive_frame = 1; break;
      case 3: next_.top_field_first = 1; break;
      case 5: next_.top_field_first = next_.repeat_first_field = 1; break;
      case 6: next_.repeat_first_field = 1; break;
      case 7: next_.progressive_frame = next_.repeat_first_field = 1; break;
      case 8: next_.progressive_frame = next_.repeat_first_field = next_.top_field_first = 1; break;
      default: break;
    }
  }
}

void CEventConsumerH264::DescribeFirstSlice(int64_t position, const H264HdrSlice& slice) {
  H264PictureRecord& record = next_;
  record.in_use = true;
  if (record.first_nal_position < 0) record.first_nal_position = position;
  if (record.sps_present && record.sps_end == 0) record.sps_end = position;
  record.picture_type = PictureType(slice.slice_type);
  record.nal_ref_idc = slice.nal_ref_idc;
  record.nal_unit_type = slice.nal_unit_type;
  record.field_pic = slice.field_pic_flag;
  record.resets_order = ResetsPictureOrder(slice);
  if (!sps_.pic_struct_present_flag) {
    if (slice.field_pic_flag) {
      record.top_field_first = slice.bottom_field_flag == 0;
    } else {
      record.top_field_first = 1;
      if (sps_.frame_mbs_only_flag) record.progressive_frame = 1;
    }
  }
  // Type 2 streams carry no pic_order_cnt_lsb, so frame_num is used. Otherwise the count is
  // halved, as it has room for two fields per frame: 8 becomes 4.
  record.presentation_number = sps_.pic_order_cnt_type == 2 ? slice.frame_num : slice.pic_order_cnt_lsb / 2;
  record.picture_order = sliceState_.GetPOC();
  record.first_slice_position = position;
}

void CEventConsumerH264::OnSlice(int64_t position, const H264HdrSlice& slice) {
  // Non-base views belong to the base view's access unit.
  if (slice.view_id != kNoViewId || slice.nal_unit_type == kNalSliceExtension) {
    // The unit did not end at the header noted before this slice, so that position is forgotten
    // and the unit runs on.
    boundary_ = -1;
    return;
  }
  if (!sps_.IsValid()) {
    // Without an SPS the picture cannot be described; dropping the gathered headers keeps the
    // first unit from starting at them.
    next_ = {};
    return;
  }
  sliceState_.Update(slice, sps_);
  if (!current_.in_use) {
    DescribeFirstSlice(position, slice);
    current_ = next_;
    next_ = {};
    boundary_ = -1;
    StartFirstUnitAt(current_.first_nal_position);
    return;
  }
  if (sliceState_.IsNewFrame()) {
    // With slices at 500 and 700, an SEI at 900 and this slice at 950, the old unit ends at 900
    // and the SEI opens the new one.
    CompleteCurrent(boundary_ >= 0 ? boundary_ : position);
    DescribeFirstSlice(position, slice);
    current_ = next_;
    next_ = {};
    boundary_ = -1;
    return;
  }
  if (sliceState_.IsNewPicture()) {
    // The second field of a pair joins the first field's access unit.
    current_.second_field = 1;
    current_.second_field_type = PictureType(slice.slice_type);
    current_.second_field_position = boundary_ >= 0 ? boundary_ : position;
    current_.second_field_offset =
        static_cast<int64_t>(current_.repeat_first_field ? FrameDuration() : FrameDuration() * 0.5);
  }
  // Whatever came between the slices of one frame stays inside its access unit.
  next_ = {};
  boundary_ = -1;
}

void CEventConsumerH264::PrepareCompletion() {
  completing_ = current_;
  current_ = {};
  // Both steps come ahead of CompleteAu, so the new rate is published before the unit, and a unit
  // without its own duration gets the new one.
  if (completing_.bit_rate_changed) SendBitrateChange(completing_.new_bit_rate);
  if (completing_.frame_duration_valid) SetFrameDuration(completing_.frame_duration);
  seqHeaderPending_ = completing_.sps_present;
  seqHeaderStart_ = completing_.sps_position;
  seqHeaderEnd_ = completing_.sps_end;
  picturePosition_ = completing_.first_slice_position;
}

void CEventConsumerH264::CompleteCurrent(int64_t boundary) {
  PrepareCompletion();
  MarkPending();
  CompleteAu(boundary);
}

bool CEventConsumerH264::OnAuBoundary(int64_t position) {
  // The end of the input ends the picture still being collected, with whatever followed its slices.
  if (current_.in_use && position != AuStart()) PrepareCompletion();
  return CEventConsumerVideo::OnAuBoundary(position);
}

bool CEventConsumerH264::FillAuInfo(SPL::au_struct& au) {
  if (!completing_.in_use) return true;
  // One record describes one unit: a second call before the next PrepareCompletion fails and
  // leaves the unit pending.
  completing_.in_use = false;
  au.picture_type = completing_.picture_type;
  au.progressive_frame = completing_.progressive_frame;
  au.top_field_first = completing_.top_field_first;
  au.repeat_first_field = completing_.repeat_first_field;
  au.field_pic_flag = completing_.field_pic;
  au.nal_ref_idc = completing_.nal_ref_idc;
  au.nal_unit_type = completing_.nal_unit_type;
  au.presentation_number = static_cast<int16_t>(completing_.presentation_number);
  au.picture_order = completing_.picture_order;
  au.second_field = completing_.second_field;
  au.second_field_type = completing_.second_field_type;
  au.second_field_position = completing_.second_field_position;
  au.second_field_offset = completing_.second_field_offset;
  auResetsOrder_ = completing_.resets_order;
  return false;
}

double CEventConsumerH264::GetFrameDuration(const SPL::au_struct& au) const {
  const double d = FrameDuration();
  // For d = 900900, a progressive frame shown three times lasts 2702700 ticks, and an interlaced
  // frame with a repeated field 1351350.
  if (au.progressive_frame && au.repeat_first_field) return au.top_field_first ? 3 * d : 2 * d;
  if (!au.progressive_frame && au.repeat_first_field) return 1.5 * d;
  return d;
}

}  // namespace qva

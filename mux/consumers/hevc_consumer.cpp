/*
 * Finds H.265 access units by the order of their headers. Each header kind has a rank, kept in
 * headerState_; one that ranks above the last header is taken to open a new unit, and BeginAu
 * completes the pending unit there if it holds a slice. BeginAu has to run before a new slice is
 * stored, because completing a unit calls FillAuInfo, which still reads the previous picture's
 * slice, order and flags. Parameter sets are kept by id for OnSlice to look up.
 */
#include "mux/consumers/hevc_consumer.h"

#include <algorithm>
#include <limits>

#include "spl/hevc/hevc_nal.h"

namespace qva {
namespace {

using namespace SPL_HEVC;

constexpr uint32_t kStateSlice = 10;
constexpr uint32_t kStatePrefixSei = 20;
constexpr uint32_t kStatePps = 30;
constexpr uint32_t kStateParameterSet = 60;
constexpr uint32_t kStateAud = 70;
constexpr uint8_t kBlaWLp = 16;
constexpr uint8_t kIdrNLp = 20;

uint32_t NalBitRate(const THEVCHdrSPS& sps) {
  if (!sps.vui_parameters_present_flag || !sps.vui_hrd_parameters_present_flag ||
      !sps.hrd.nal_hrd_parameters_present_flag)
    return 0;
  // A value field of 15624 with scale 0 gives 15625 << 6 = 1000000. The sum is widened to 64 bits
  // first and capped on return, so a large scale does not wrap the result.
  const uint64_t rate = (uint64_t{sps.hrd.sub_layers[0].nal_cpb[0].bit_rate_value_minus1} + 1)
                        << std::min(sps.hrd.bit_rate_scale + 6, 31);
  return static_cast<uint32_t>(std::min<uint64_t>(rate, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

double HevcPictureTicks(const THEVCHdrSPS& sps) {
  if (!sps.vui_parameters_present_flag || !sps.vui_timing_info_present_flag || sps.vui_time_scale == 0 ||
      sps.vui_num_units_in_tick == 0)
    return 0;
  // One tick is one picture here, unlike the two ticks of H.264: a time scale of 25 with one unit
  // per tick gives 1080000.
  return 27'000'000.0 * sps.vui_num_units_in_tick / sps.vui_time_scale;
}

CEventConsumerHEVC::CEventConsumerHEVC(TimeQueue* timeQueue)
    : CEventConsumerVideo(timeQueue, PresentationOrder::kByOrderCount, true) {
  headerState_ = 0;
}

void CEventConsumerHEVC::TakeSequence(const THEVCHdrSPS& sps, bool announce) {
  const uint32_t rate = NalBitRate(sps);
  if (rate != 0 && rate != lastBitRate_) {
    // SetSequence passes false and so only seeds lastBitRate_: the same rate met again in the
    // stream is then not published as a change.
    if (announce) SendBitrateChange(rate);
    lastBitRate_ = rate;
  }
  if (const double ticks = HevcPictureTicks(sps); ticks > 0) SetFrameDuration(ticks);
}

void CEventConsumerHEVC::SetSequence(const THEVCHdrSPS& sps) {
  if (sps.IsValid()) TakeSequence(sps, false);
}

// A unit is complete only once it holds a slice: parameter sets and SEI before a picture belong to it.
void CEventConsumerHEVC::BeginAu(int64_t position) {
  // Without a slice nothing is completed and AuStart() stays, so a PPS that follows an SEI ahead
  // of the picture remains in its unit.
  if (sliceInAu_) {
    MarkPending();
    CompleteAu(position);
  }
  vpsSeen_ = false;
}

void CEventConsumerHEVC::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  Publish(SPL::GenericParserEvent, event);
  const int64_t position = event->GetPosition();
  if (EventPayload<THEVCHdrAUD>(event)) {
    StartFirstUnitAt(position);
    BeginAu(position);
    headerState_ = kStateAud;
  } else if (const auto* vps = EventPayload<THEVCHdrVPS>(event)) {
    StartFirstUnitAt(position);
    // After a slice (10) or a PPS (30) a VPS opens a new unit; right after an AUD (70) or another
    // parameter set (60) it does not.
    if (headerState_ < kStateParameterSet) BeginAu(position);
    (void)vps;
    vpsSeen_ = true;
    seqHeaderStart_ = position;
    seqHeaderEnd_ = 0;
    headerState_ = kStateParameterSet;
  } else if (const auto* sps = EventPayload<THEVCHdrSPS>(event)) {
    StartFirstUnitAt(position);
    if (headerState_ < kStateParameterSet) BeginAu(position);
    TakeSequence(*sps, true);
    sps_[static_cast<uint16_t>(sps->sps_seq_parameter_set_id)] = *sps;
    seqHeaderPending_ = true;
    // VPS at 100, SPS at 130 and PPS at 170 make the region 100 to 170; without a VPS in this unit
    // it starts at the SPS. An end of 0 means the region is still open.
    if (!vpsSeen_) {
      seqHeaderStart_ = position;
      seqHeaderEnd_ = 0;
    }
    headerState_ = kStateParameterSet;
  } else if (const auto* pps = EventPayload<THEVCHdrPPS>(event)) {
    StartFirstUnitAt(position);
    if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
    if (headerState_ < kStatePps) BeginAu(position);
    pps_[static_cast<uint16_t>(pps->pps_pic_parameter_set_id)] = *pps;
    headerState_ = kStatePps;
  } else if (const auto* sei = EventPayload<THEVCHdrSEI>(event)) {
    // A suffix SEI belongs to the picture before it.
    if (sei->nal_unit_type != kNalPrefixSei) return;
    StartFirstUnitAt(position);
    if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
    if (headerState_ < kStatePrefixSei) BeginAu(position);
    headerState_ = kStatePrefixSei;
  } else if (const auto* slice = EventPayload<THEVCHdrSlice>(event)) {
    OnSlice(position, *slice);
  } else if (const auto* end = EventPayload<THEVCHdrNU>(event)) {
    // It ends the access unit it is in (H.265 7.4.2.4.4), so it stays with the picture before it.
    if (end->nal_unit_type == kNalEndOfSequence) order_.EndOfSequence();
  }
}

void CEventConsumerHEVC::OnSlice(int64_t position, const THEVCHdrSlice& slice) {
  if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
  if (!slice.first_slice_segment_in_pic_flag) {
    headerState_ = kStateSlice;
    return;
  }
  StartFirstUnitAt(position);
  // Equality counts here, unlike in the tests for other headers: two pictures in a row with
  // nothing between them are two units.
  if (headerState_ <= kStateSlice) BeginAu(position);
  slice_ = slice;
  sliceInAu_ = true;
  picturePosition_ = position;
  headerState_ = kStateSlice;
  // The NAL types from BLA to IDR decide for now; once the PPS and SPS are found, order_ gives the
  // final answer. If either is missing, the picture still makes a unit.
  resetsOrder_ = slice.nal_unit_type >= kBlaWLp && slice.nal_unit_type <= kIdrNLp;
  progressive_ = false;
  const auto pps = pps_.find(static_cast<uint16_t>(slice.slice_pic_parameter_set_id));
  if (pps == pps_.end()) return;
  const auto sps = sps_.find(static_cast<uint16_t>(pps->second.pps_seq_parameter_set_id));
  if (sps == sps_.end() || !sps->second.IsValid()) return;
  pictureOrder_ = order_.Update(slice, sps->second);
  resetsOrder_ = order_.Restarted();
  progressive_ = sps->second.profile_tier_level.general_frame_only_constraint_flag;
}

bool CEventConsumerHEVC::FillAuInfo(SPL::au_struct& au) {
  if (!sliceInAu_) return true;
  sliceInAu_ = false;
  switch (slice_.slice_type) {
    case 2: au.picture_type = 1; break;
    case 1: au.picture_type = 2; break;
    case 0: au.picture_type = 3; break;
  }
  au.nal_unit_type = slice_.nal_unit_type;
  au.presentation_number = static_cast<int16_t>(slice_.slice_pic_order_cnt_lsb);
  // The order is clamped rather than cut to 32 bits, so a value out of range keeps its sign.
  au.picture_order = static_cast<int32_t>(
      std::clamp<int64_t>(pictureOrder_, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  if (progressive_) au.progressive_frame = 1;
  auResetsOrder_ = resetsOrder_;
  return false;
}

double CEventConsumerHEVC::GetFrameDuration(const SPL::au_struct& /*au*/) const { return FrameDuration(); }

}  // namespace qva

/*
 * Builds VC-1 access units from sequence and picture events. A sequence header or a picture closes
 * the unit in progress if that already holds a picture, so headers join the picture after them.
 * FillAuInfo turns the stored picture's pulldown fields into repeat counts, from which
 * GetFrameDuration derives how long the picture is shown.
 */
#include "mux/consumers/vc1_consumer.h"

#include <algorithm>

namespace qva {
namespace {

using namespace SPL_VC1;

// SMPTE 421M Tables 8 and 9; index 0 counts as 1.
constexpr double kFrameRateNumerators[] = {1.0, 24000, 25000, 30000, 50000, 60000, 48000, 72000};
constexpr double kFrameRateDenominators[] = {1.0, 1000, 1001};

// 0 means that no rate is declared; larger rates than 32 bits can hold are capped.
uint32_t HrdBitRate(const VC1HdrSequenceLayer& sequence) {
  if (!sequence.HRD_PARAM_FLAG) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(sequence.HrdRateBits(), UINT32_MAX));
}

}  // namespace

// Frames per second, or 0 when none is declared. The explicit form counts in 1/32 frame:
// FRAMERATEEXP 799 gives 25. The table form divides two entries: FRAMERATENR 3 and FRAMERATEDR 2
// give 30000 / 1001.
double Vc1FrameRate(const VC1HdrSequenceLayer& sequence) {
  if (!sequence.DISPLAY_EXT || !sequence.FRAMERATE_FLAG) return 0;
  if (sequence.FRAMERATEIND) return (sequence.FRAMERATEEXP + 1) / 32.0;
  if (sequence.FRAMERATENR >= std::size(kFrameRateNumerators) ||
      sequence.FRAMERATEDR >= std::size(kFrameRateDenominators))
    return 0;  // reserved values declare nothing
  return kFrameRateNumerators[sequence.FRAMERATENR] / kFrameRateDenominators[sequence.FRAMERATEDR];
}

CEventConsumerVC1::CEventConsumerVC1(TimeQueue* timeQueue)
    : CEventConsumerVideo(timeQueue, PresentationOrder::kByPictureType, false) {}

void CEventConsumerVC1::TakeFrameRate(const VC1HdrSequenceLayer& sequence) {
  const double rate = Vc1FrameRate(sequence);
  // A sequence header without a rate leaves the earlier duration in force.
  if (rate > 0) SetFrameDuration(27'000'000.0 / rate);
}

void CEventConsumerVC1::SetSequenceLayer(const VC1HdrSequenceLayer& sequence) {
  sequence_ = sequence;
  TakeFrameRate(sequence);
}

void CEventConsumerVC1::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  const int64_t position = event->GetPosition();
  if (const auto* sequence = EventPayload<VC1HdrSequenceLayer>(event)) {
    StartFirstUnitAt(position);
    // Must precede the update of sequence_, whose pulldown and interlace flags describe the unit
    // being closed.
    if (pictureInAu_) CompleteAu(position);
    seqHeaderStart_ = position;
    seqHeaderEnd_ = 0;
    seqHeaderPending_ = true;
    const uint32_t old_rate = sequence_.IsValid() ? HrdBitRate(sequence_) : 0;
    const uint32_t new_rate = HrdBitRate(*sequence);
    if (old_rate != 0 && new_rate != 0 && new_rate != old_rate) SendBitrateChange(new_rate);
    sequence_ = *sequence;
    TakeFrameRate(sequence_);
  } else if (const auto* picture = EventPayload<VC1HdrPictureLayer>(event)) {
    // Pictures before the first known sequence header are dropped.
    if (!sequence_.IsValid()) return;
    if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
    StartFirstUnitAt(position);
    if (pictureInAu_) CompleteAu(position);
    picture_ = *picture;
    pictureInAu_ = true;
    MarkPending();
    picturePosition_ = position;
  }
}

bool CEventConsumerVC1::FillAuInfo(SPL::au_struct& au) {
  if (!pictureInAu_) return true;
  pictureInAu_ = false;
  switch (picture_.pictureType) {
    case VC1HdrPictureLayer::kI: au.picture_type = 1; break;
    case VC1HdrPictureLayer::kP:
    case VC1HdrPictureLayer::kSkipped: au.picture_type = 2; break;
    case VC1HdrPictureLayer::kB:
    case VC1HdrPictureLayer::kBI: au.picture_type = 3; break;
  }
  au.top_field_first = 1;
  if (sequence_.IsValid() && sequence_.PULLDOWN) {
    // Interlaced video repeats a single field, other video whole frames. progressive_frame is set
    // only for repeated frames and tells GetFrameDuration which of the two repeat_first_field
    // counts.
    if (sequence_.INTERLACE && !sequence_.PSF) {
      au.top_field_first = picture_.TFF;
      au.repeat_first_field = picture_.RFF ? 1 : 0;
    } else if (picture_.RPTFRM > 0) {
      au.progressive_frame = 1;
      au.repeat_first_field = picture_.RPTFRM;
    }
  }
  if (sequence_.IsValid() && sequence_.TFCNTRFLAG) au.presentation_number = picture_.TFCNTR;
  return false;
}

// At 900,900 ticks a frame, RPTFRM 2 shows the picture three times, 2,702,700 ticks; a repeated
// field adds half a frame and gives 1,351,350.
double CEventConsumerVC1::GetFrameDuration(const SPL::au_struct& au) const {
  const double d = FrameDuration();
  if (au.repeat_first_field == 0) return d;
  if (au.progressive_frame) return (au.repeat_first_field + 1) * d;
  return 1.5 * d;
}

}  // namespace qva

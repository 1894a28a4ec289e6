/*
 * Closes and opens access units as MPEG-1/2 headers arrive as events. Notify hands each header to
 * its handler, and the sequence, group and picture handlers close the running unit before they
 * store the new header, because FillAuInfo describes the closed unit from the stored picture and
 * coding extension. headerState_ holds the rank of the last header, so headers that fall in rank
 * gather in one unit.
 */
#include "mux/consumers/ves_consumer.h"

namespace qva {
namespace {

using namespace SPL_VES;

// The ranks fall in stream order. After a picture (30) a group sees 30 < 50 and closes the unit;
// after a sequence header (60) it joins. The base's starting value of 100 closes nothing.
constexpr uint32_t kStatePicture = 30;
constexpr uint32_t kStateGroup = 50;
constexpr uint32_t kStateSequence = 60;
constexpr uint8_t kFramePicture = 3;

}  // namespace

CEventConsumerVES::CEventConsumerVES(TimeQueue* timeQueue)
    : CEventConsumerVideo(timeQueue, PresentationOrder::kByNumber, false) {}

void CEventConsumerVES::TakeFrameRate(const VESSeqHdr& sequence) {
  if (sequence.frameRate > 0) {
    SetFrameDuration(27'000'000.0 / sequence.frameRate);
  } else {
    // The factor 2.7 takes units of 100 ns to 27 MHz ticks: 400,000 becomes 1,080,000, the same as
    // a frameRate of 25 above.
    SetFrameDuration(sequence.frameDuration * 2.7);
  }
}

void CEventConsumerVES::SetSequence(const VESSeqHdr& sequence, const VESSeqExt& extension) {
  sequence_ = sequence;
  extension_ = extension;
  if (sequence_.IsValid()) TakeFrameRate(sequence_);
}

void CEventConsumerVES::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (!event) return;
  const int64_t position = event->GetPosition();
  if (const auto* sequence = EventPayload<VESSeqHdr>(event)) {
    OnSequence(position, *sequence);
  } else if (const auto* extension = EventPayload<VESSeqExt>(event)) {
    extension_ = *extension;
  } else if (const auto* gop = EventPayload<VESGop>(event)) {
    OnGop(position, *gop);
  } else if (const auto* picture = EventPayload<VESPictureHdr>(event)) {
    OnPicture(position, *picture);
  } else if (const auto* coding = EventPayload<VESPictureCodingExt>(event)) {
    coding_ = *coding;
  }
}

// Only a unit that holds a picture is complete; headers before a picture join it.
void CEventConsumerVES::Complete(int64_t position) {
  if (!pictureInAu_) return;
  MarkPending();
  CompleteAu(position);
}

void CEventConsumerVES::OnSequence(int64_t position, const VESSeqHdr& sequence) {
  StartFirstUnitAt(position);
  if (headerState_ < kStateSequence) Complete(position);
  // Compares with the previous header, so it must run before sequence_ is replaced.
  if (sequence_.IsValid() && sequence.bitRate != sequence_.bitRate) SendBitrateChange(sequence.bitRate);
  seqHeaderPending_ = true;
  sequence_ = sequence;
  seqHeaderStart_ = position;
  // Zero marks the end as open; the next group or picture header fills it in.
  seqHeaderEnd_ = 0;
  headerState_ = kStateSequence;
  TakeFrameRate(sequence);
}

void CEventConsumerVES::OnGop(int64_t position, const VESGop& gop) {
  if (!sequence_.IsValid()) return;
  if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
  if (headerState_ < kStateGroup) Complete(position);
  groupHeaderPending_ = true;
  closedGroup_ = gop.closed_gop;
  headerState_ = kStateGroup;
}

void CEventConsumerVES::OnPicture(int64_t position, const VESPictureHdr& picture) {
  if (!sequence_.IsValid()) return;
  if (seqHeaderEnd_ == 0) seqHeaderEnd_ = position;
  // The second field of a pair stays in the first field's unit.
  if (pictureInAu_ && picture_.IsValid() && coding_.IsValid() && coding_.picture_structure != kFramePicture &&
      picture.temporal_reference == picture_.temporal_reference &&
      picture.picture_coding_type >= picture_.picture_coding_type) {
    fieldPair_ = true;
    headerState_ = kStatePicture;
    return;
  }
  StartFirstUnitAt(position);
  if (headerState_ <= kStatePicture) Complete(position);
  picture_ = picture;
  if (!firstPicture_.IsValid()) firstPicture_ = picture;
  // Cleared after the old unit is complete, so that a picture without a coding extension does not
  // inherit the last one's flags.
  coding_ = {};
  pictureInAu_ = true;
  picturePosition_ = position;
  headerState_ = kStatePicture;
}

bool CEventConsumerVES::FillAuInfo(SPL::au_struct& au) {
  if (!pictureInAu_ || !picture_.IsValid()) return true;
  pictureInAu_ = false;
  if (picture_.picture_coding_type >= 1 && picture_.picture_coding_type <= 3)
    au.picture_type = picture_.picture_coding_type;
  au.vbv_delay = picture_.vbv_delay;
  au.presentation_number = static_cast<int16_t>(picture_.temporal_reference);
  au.picture_structure = 0;
  au.progressive_frame = 1;
  if (coding_.IsValid()) {
    au.repeat_first_field = coding_.repeat_first_field;
    au.top_field_first = coding_.top_field_first;
    au.progressive_frame = coding_.progressive_frame;
    // A field pair lasts a frame.
    au.picture_structure = fieldPair_ ? kFramePicture : coding_.picture_structure;
  }
  fieldPair_ = false;
  return false;
}

double CEventConsumerVES::GetFrameDuration(const SPL::au_struct& au) const {
  const double d = FrameDuration();
  if (!extension_.IsValid()) return d;
  // With d = 1,080,000, a repeat in a progressive sequence gives 2,160,000 or, with
  // top_field_first, 3,240,000; a progressive frame with a repeat in an interlaced sequence gives
  // 1,620,000, and a lone field 540,000.
  if (extension_.progressive_sequence) return au.repeat_first_field ? (au.top_field_first ? 3 * d : 2 * d) : d;
  if (au.progressive_frame) return au.repeat_first_field ? 1.5 * d : d;
  return au.picture_structure != kFramePicture ? 0.5 * d : d;
}

}  // namespace qva

/*
 * Times and publishes PCM frames whose limits are already known. SendFrame handles whole frames
 * and remembers their framing, with which OnAuBoundary times the bytes left at the end.
 */
#include "mux/consumers/pcm_consumer.h"

namespace qva {

constexpr double kTicksPerSecond = 27'000'000.0;

void CEventConsumerPCM::ApplyPcmTimestamp(SPL::au_struct& au, const PcmParameters& framing) {
  if (au.pts >= 0) {
    SetRunningTime(static_cast<double>(au.pts));
  } else {
    // FrameDuration() is still the length of the previous frame here, so it must be read before
    // SetFrameDuration below. The first frame without a time starts at 0.
    SetRunningTime(RunningTime() < 0 ? 0.0 : RunningTime() + FrameDuration());
    au.pts = static_cast<int64_t>(RunningTime());
  }
  // The next frame without a time follows this one.
  double length = 0;
  if (framing.sampleGroupBytes > 0 && framing.sample_rate > 0 && au.size > framing.headerBytes) {
    // 1924 bytes with a 4-byte header and 4-byte sample groups hold 480 samples, 270,000 ticks at
    // 48 kHz. An incomplete group adds no time.
    const uint32_t samples = (au.size - framing.headerBytes) / framing.sampleGroupBytes;
    length = samples * kTicksPerSecond / framing.sample_rate;
  }
  SetFrameDuration(length);
  au.duration = static_cast<int64_t>(length);
}

bool CEventConsumerPCM::SendFrame(SPL::au_struct au, const PcmParameters& framing) {
  SPL::au_struct frame = SPL::au_struct::Zeroed();
  frame.position = au.position;
  frame.size = frame.payload_size = au.size;
  TakeInputTimes(frame.position, &frame.pts, &frame.duration, &frame.extra_time);
  ApplyPcmTimestamp(frame, framing);
  frame.extra_time = 0;
  frame.dts = frame.pts;
  frame.picture_type = SPL::kPictureTypeUnknown;
  PublishAu(frame);
  SetAuStart(frame.position + frame.payload_size);
  framing_ = framing;
  return false;
}

bool CEventConsumerPCM::OnAuBoundary(int64_t position) {
  // Nothing is left after the last frame, so no empty unit is published.
  if (position == AuStart()) return false;
  SPL::au_struct au = SPL::au_struct::Zeroed();
  au.routed = 1;
  au.position = AuStart();
  au.size = au.payload_size = static_cast<uint32_t>(position - AuStart());
  TakeInputTimes(AuStart(), &au.pts, &au.duration, &au.extra_time);
  ApplyPcmTimestamp(au, framing_);
  au.picture_type = SPL::kPictureTypeUnknown;
  au.dts = au.pts;
  PublishAu(au);
  SetAuStart(position);
  return false;
}

}  // namespace qva

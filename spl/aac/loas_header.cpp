/*
 * Parses one LOAS frame: sync and length first, then the multiplex configuration and the payload
 * lengths of its subframes, through one bit reader that ends with the frame. streamMuxConfig
 * outlives a single parse, so frames that reuse it must go to the same object in stream order.
 * Failures inside the multiplex go through Fail, which tells a short buffer from a broken frame.
 */
#include "spl/aac/loas_header.h"

#include <algorithm>

namespace SPL_AAC {

bool LOASAudioSyncStreamHdr::Fail(const SPL::BitstreamReader& bits, bool wholeFrame, bool partIncomplete) {
  // The reader ends with the frame: running out inside a whole frame means the frame is broken.
  return Conclude(!wholeFrame && (bits.error() || partIncomplete) ? SPL::ParseResult::kIncomplete
                                                                  : SPL::ParseResult::kInvalid);
}

bool LOASAudioSyncStreamHdr::Parse(const uint8_t* data, uint32_t size) {
  BaseHeaderSimple::Reset();
  if (size < 2) {
    return Conclude(size == 0 || data[0] == 0x56 ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
  }
  if (!IsLoasSync(data)) return false;
  if (size < kSyncBytes) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  // The length has 13 bits: 56 E1 23 gives 0x123 = 291 bytes after the three sync bytes, a frame
  // of 294.
  const uint16_t length = static_cast<uint16_t>((data[1] & 0x1F) << 8 | data[2]);
  if (length < 2) return false;
  audioMuxLengthBytes = length;
  const uint32_t frame = FrameSize();
  if (size < std::min<uint32_t>(16, frame)) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  const bool whole = size >= frame;
  SPL::BitstreamReader bits(false);
  bits.SetData(data, static_cast<int32_t>(std::min(size, frame)));
  bits.SkipBits(24);
  const bool useSameStreamMux = bits.ReadBits(1) != 0;
  if (!useSameStreamMux && !streamMuxConfig.Parse(bits)) return Fail(bits, whole, streamMuxConfig.IsIncomplete());
  // A frame that reuses the configuration is refused until an earlier parse has left a valid one.
  if (!streamMuxConfig.IsValid()) return false;
  if (streamMuxConfig.audioMuxVersionA == 0) {
    const size_t subframes = streamMuxConfig.numSubFrames + 1u;
    // The vector grows but never shrinks, so entries past numSubFrames may date from an earlier
    // frame.
    if (payloadLengthInfos.size() < subframes) payloadLengthInfos.resize(subframes);
    for (size_t i = 0; i < subframes; ++i) {
      AACPayloadLengthInfo& info = payloadLengthInfos[i];
      if (!info.Parse(bits, streamMuxConfig)) return Fail(bits, whole, info.IsIncomplete());
      if (i + 1 == subframes) break;
      // The next subframe's lengths follow this subframe's payload, which can be stepped over only when every
      // stream gives its length in bytes.
      uint64_t payload = 0;
      // Stopping here still ends in kValid, with the later subframes' entries not refreshed.
      if (!info.PayloadBits(streamMuxConfig, payload)) break;
      if (payload > static_cast<uint64_t>(bits.GetBitsLeft())) return Fail(bits, whole, true);
      // Steps of at most 32 bits: a payload of 70 goes as 32, 32 and 6.
      for (; payload > 0; payload -= std::min<uint64_t>(payload, 32)) {
        bits.SkipBits(static_cast<int>(std::min<uint64_t>(payload, 32)));
      }
    }
  }
  return Conclude(SPL::ParseResult::kValid);
}

// An invalid header differs from everything, itself included; the stream count check guards the
// access to element 0.
bool LOASAudioSyncStreamHdr::operator!=(const LOASAudioSyncStreamHdr& other) const {
  if (!IsValid() || !other.IsValid() || !streamMuxConfig.IsValid() || !other.streamMuxConfig.IsValid()) return true;
  if (streamMuxConfig.StreamCount() == 0 || other.streamMuxConfig.StreamCount() == 0) return true;
  const AACAudioSpecificConfig& mine = streamMuxConfig.audioSpecificConfig[0];
  const AACAudioSpecificConfig& theirs = other.streamMuxConfig.audioSpecificConfig[0];
  return mine.samplingFrequency != theirs.samplingFrequency || mine.channelConfiguration != theirs.channelConfiguration;
}

}  // namespace SPL_AAC

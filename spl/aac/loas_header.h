// One LOAS AudioSyncStream frame (ISO/IEC 14496-3 1.7.2) carrying an AudioMuxElement with its configuration in band.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/aac/latm_config.h"
#include "spl/core/header.h"

namespace SPL_AAC {

// The 11-bit syncword 0x2B7; two bytes must be readable.
inline bool IsLoasSync(const uint8_t* p) { return p[0] == 0x56 && (p[1] & 0xE0) == 0xE0; }

class LOASAudioSyncStreamHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kSyncBytes = 3;

  // A frame with useSameStreamMux keeps the configuration that an earlier parse left in `streamMuxConfig`.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Differs when stream 0's rate or channel configuration differ.
  bool operator!=(const LOASAudioSyncStreamHdr& other) const;

  uint32_t FrameSize() const { return audioMuxLengthBytes + kSyncBytes; }

  uint16_t audioMuxLengthBytes = 0;
  AACLATMStreamMuxConfig streamMuxConfig;
  std::vector<AACPayloadLengthInfo> payloadLengthInfos;  // by subframe; entries are kept from frame to frame

 private:
  [[nodiscard]] bool Fail(const SPL::BitstreamReader& bits, bool wholeFrame, bool partIncomplete);
};

}  // namespace SPL_AAC

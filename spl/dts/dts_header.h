// The frame header of a DTS core frame (ETSI TS 102 114 5.3.1), with the rate, size and duration of the frame.
#pragma once

#include <cstdint>

#include "spl/core/header.h"

namespace SPL_DTS {

// The 16-bit core sync 7F FE 80 01, or the start of the 14-bit form 1F FF E8 00; four bytes must be readable.
inline bool IsCoreSync(const uint8_t* p) {
  return (p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01) ||
         (p[0] == 0x1F && p[1] == 0xFF && p[2] == 0xE8 && p[3] == 0x00);
}

class DTSHdr : public SPL::BaseHeaderSimple {
 public:
  // Frames in the 14-bit form are recognised (`fourteenBit`) but not unpacked, so they do not parse.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Differs when rate or frame size differ.
  bool operator!=(const DTSHdr& other) const;

  // Channels of AMODE, without the LFE channel.
  uint32_t GetChannels() const;
  uint32_t GetSamples() const { return (NBLKS + 1u) * 32; }
  int64_t GetFrameDuration() const;
  uint32_t GetFrameSize() const { return FSIZE + 1u; }
  // Bytes per second that the frames really take; the nominal `bitrate` of a disc stream is above it.
  uint32_t GetByteRate() const;
  // Source resolution coded by PCMR: 16, 20 or 24 bits.
  uint32_t GetSourceBits() const;

  bool FTYPE = false;
  uint8_t SHORT = 0;
  bool CPF = false;
  uint8_t NBLKS = 0;
  uint16_t FSIZE = 0;
  uint8_t AMODE = 0;
  uint16_t sampleRate = 0;
  uint32_t bitrate = 0;
  bool DYNF = false;
  bool TIMEF = false;
  bool AUXF = false;
  bool HDCD = false;
  uint8_t EXT_AUDIO_ID = 0;
  bool EXT_AUDIO = false;
  uint8_t ASPF = 0;
  uint8_t LFF = 0;
  uint8_t HFLAG = 0;
  uint8_t FILTS = 0;
  uint8_t VERNUM = 0;
  uint8_t CHIST = 0;
  uint8_t PCMR = 0;
  uint8_t fourteenBit = 0;
};

}  // namespace SPL_DTS

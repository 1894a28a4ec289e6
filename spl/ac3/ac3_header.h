// The syncinfo and bit stream information of an AC-3 or E-AC-3 syncframe (ATSC A/52 5.3 and Annex E 2.3), with
// the rate, size, duration and channel count of the frame. Frames whose 16-bit words are byte-swapped are read too.
#pragma once

#include <cstdint>

#include "spl/core/header.h"

namespace SPL_AC3 {

// The syncword 0x0B77 in either byte order; two bytes must be readable.
inline bool IsAc3Sync(const uint8_t* p) { return (p[0] == 0x0B && p[1] == 0x77) || (p[0] == 0x77 && p[1] == 0x0B); }

// Loudspeaker locations as a custom channel map of A/52 Table E2.5 holds them: bit 0, the most significant, is the
// left channel; bits 5, 6, 9, 10, 11 and 13 each stand for a pair.
struct ChannelLocations {
  static constexpr uint16_t kLeft = 0x8000;
  static constexpr uint16_t kCentre = 0x4000;
  static constexpr uint16_t kRight = 0x2000;
  static constexpr uint16_t kLeftSurround = 0x1000;
  static constexpr uint16_t kRightSurround = 0x0800;
  static constexpr uint16_t kCentreSurround = 0x0100;
  static constexpr uint16_t kLfe = 0x0001;
  static constexpr uint16_t kPairs = 0x0400 | 0x0200 | 0x0040 | 0x0020 | 0x0010 | 0x0004;

  // Channels at the locations of `mask`.
  static uint32_t Count(uint16_t mask);
};

class AC3Hdr : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Equal when rate and byte order agree.
  bool operator==(const AC3Hdr& other) const;

  bool IsEAC3() const { return bsid >= 11 && bsid <= 16; }

  // Audio blocks of 256 samples: 6 in AC-3; 1, 2, 3 or 6 by `numblkscod` in E-AC-3.
  uint32_t BlockCount() const;

  // The locations of the frame's channels: its custom channel map where a dependent substream carries one, else
  // those of `acmod` and `lfeon` (A/52 Table 5.8).
  uint16_t Locations() const;

  // AC-3: the rate of `frmsizecod` (A/52 Table 5.18), which stays exact where frame sizes alternate at 44.1 kHz.
  // E-AC-3 has no nominal rate: `bitrate`.
  uint32_t NominalBitrate() const;

  uint8_t substreamid = 0;
  uint8_t strmtyp = 0;  // 0 independent, 1 dependent, 2 independent converted from AC-3
  uint8_t fscod2 = 0;
  uint8_t numblkscod = 0;
  uint8_t dialnorm2 = 0;
  uint8_t compr2e = 0;
  uint8_t compr2 = 0;
  uint8_t chanmape = 0;
  uint16_t chanmap = 0;
  uint8_t bigEndian = 0;  // 0 for byte-swapped words
  uint16_t crc1 = 0;
  uint8_t fscod = 0;
  uint8_t frmsizecod = 0;
  uint16_t sampleRate = 0;
  uint8_t channelCount = 0;  // full-bandwidth channels plus LFE
  uint16_t frameSize = 0;    // bytes
  uint32_t bitrate = 0;
  int64_t frameDuration = 0;  // 100-ns units
  uint8_t bsid = 0;
  uint8_t bsmod = 0;
  uint8_t acmod = 0;
  uint8_t cmixlev = 0;
  uint8_t surmixlev = 0;
  uint8_t dsurmod = 0;
  uint8_t lfeon = 0;
  uint8_t dialnorm = 0;
  uint8_t compre = 0;
  uint8_t compr = 0;
  uint8_t langcode = 0;
  uint8_t langcod = 0;

 private:
  [[nodiscard]] bool ParseAc3(const uint8_t* data, uint32_t size);
  [[nodiscard]] bool ParseEac3(const uint8_t* data, uint32_t size);
};

}  // namespace SPL_AC3

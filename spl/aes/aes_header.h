// The MPEG audio frame header (ISO/IEC 11172-3 2.4.1.3, ISO/IEC 13818-3 2.4.2.3 and the 2.5 extension), with the
// rate, size and duration of the frame it opens.
#pragma once

#include <cstdint>

#include "spl/core/header.h"

namespace SPL_AES {

// The 11-bit frame sync; two bytes must be readable.
inline bool IsFrameSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0; }

class AESHdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 4;

  // Coded values of `version` and `layer`.
  static constexpr uint32_t kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3;
  static constexpr uint32_t kLayer3 = 1, kLayer2 = 2, kLayer1 = 3;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Only the fields that stay fixed in a stream count: rate and mode may change from frame to frame.
  bool operator!=(const AESHdr& other) const;

  // Samples per channel in one frame.
  uint32_t SamplesPerFrame() const;

  uint32_t version = 0;
  uint32_t layer = 0;
  uint32_t mode = 0;
  uint8_t mode_extension = 0;
  uint8_t protection_bit = 0;
  uint8_t padding_bit = 0;
  uint8_t copyright = 0;
  uint8_t original_home = 0;
  uint8_t emphasis = 0;
  uint8_t bitrate_index = 0;
  uint8_t sampling_frequency = 0;
  uint32_t bitrate = 0;       // bits per second
  uint32_t sampleRate = 0;    // Hz
  uint32_t frameSize = 0;     // bytes, header included
  int64_t frameDuration = 0;  // 100-ns units
};

// Offset of the Xing or Info tag when the frame at `frame` (whose header has parsed) carries one, else 0. Such a
// frame holds no audio: it describes the stream for players that seek.
uint32_t XingTagOffset(const uint8_t* frame, uint32_t size, const AESHdr& header);

// Whether the frame at `frame` is a seek table that holds no audio: an Xing or Info frame, or a VBRI frame (its
// "VBRI" mark 32 bytes after the frame header).
bool IsSeekTableFrame(const uint8_t* frame, uint32_t size, const AESHdr& header);

}  // namespace SPL_AES

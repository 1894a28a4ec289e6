// How a PCM input is cut into frames: fixed-size frames, or frames that follow the samples of one video frame at
// 48 kHz in a cycle of five.
#pragma once

#include <cstdint>

namespace qva {

struct PcmParameters {
  uint32_t frameSize = 0;        // bytes of one frame (fixed-size types)
  uint32_t samplesPerFrame = 0;  // per channel
  uint32_t frameDuration = 0;    // 100-ns units, truncated
  uint32_t frameRateCode = 0;    // 1 to 9: the row of kPcmFrameCycle
  uint8_t sampleGroupBytes = 0;  // bytes of one sample instant over all channels
  uint8_t headerBytes = 0;       // bytes of the frame header counted in each frame
  bool valid = false;
  uint16_t channels = 0;
  int32_t sample_rate = 0;
  int32_t byte_rate = 0;  // recomputed from the framing
  int32_t bits_per_sample = 0;
};

// Samples per frame for five consecutive frames, by frame-rate code: the samples of one video frame at 48 kHz.
inline constexpr uint16_t kPcmFrameCycle[10][5] = {
    {0, 0, 0, 0, 0},
    {2002, 2002, 2002, 2002, 2002},  // 23.976
    {2000, 2000, 2000, 2000, 2000},  // 24
    {1920, 1920, 1920, 1920, 1920},  // 25
    {1602, 1601, 1602, 1601, 1602},  // 29.97
    {1600, 1600, 1600, 1600, 1600},  // 30
    {960, 960, 960, 960, 960},       // 50
    {801, 801, 800, 801, 801},       // 59.94
    {800, 800, 800, 800, 800},       // 60
    {1000, 1000, 1000, 1000, 1000},  // 48
};

}  // namespace qva

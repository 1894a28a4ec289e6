// The configuration elements that LATM carries in band (ISO/IEC 14496-3 1.6.2.1 AudioSpecificConfig, 4.4.1
// GASpecificConfig, 1.7.3 StreamMuxConfig and PayloadLengthInfo). Only what framing and timing need is kept.
//
// Note: three points follow ISO/IEC 14496-3 where a simpler reading would not. Object type 29 (explicit PS) is read
// as 5 (explicit SBR): its extension sampling frequency and the core object type follow. With audioMuxVersion 1 an
// AudioSpecificConfig comes with its length (ascLen, LatmGetValue) and the fill bits up to that length are stepped
// over. Every otherDataLenEsc bit, the last one too, is followed by its 8-bit otherDataLenTmp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"

namespace SPL_AAC {

class AACGASpecificConfig : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(SPL::BitstreamReader& bits, uint8_t channelConfiguration, uint8_t audioObjectType);
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, uint8_t channelConfiguration, uint8_t audioObjectType);
};

class AACAudioSpecificConfig : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(SPL::BitstreamReader& bits);
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint8_t audioObjectType = 0;
  uint32_t samplingFrequency = 0;  // Hz; 0 for the indexes without a rate
  uint8_t channelConfiguration = 0;
};

// Per stream index, in the order the configuration lists them (at most 16 programs of 8 layers).
class AACLATMStreamMuxConfig : public SPL::BaseHeaderSimple {
 public:
  static constexpr size_t kMaxPrograms = 16, kMaxLayers = 8;

  [[nodiscard]] bool Parse(SPL::BitstreamReader& bits);
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  size_t StreamCount() const { return frameLengthType.size(); }

  uint8_t audioMuxVersion = 0;
  uint8_t audioMuxVersionA = 0;
  uint8_t numSubFrames = 0;
  uint8_t numProgram = 0;
  uint8_t allStreamsSameTimeFraming = 0;
  std::array<uint8_t, kMaxPrograms> numLayer{};
  std::array<std::array<uint8_t, kMaxLayers>, kMaxPrograms> streamID{};
  std::vector<uint8_t> frameLengthType;
  std::vector<uint8_t> progSIndx;
  std::vector<uint8_t> laySIndx;
  std::vector<AACAudioSpecificConfig> audioSpecificConfig;

 private:
  [[nodiscard]] bool ParseStream(SPL::BitstreamReader& bits, size_t program, size_t layer);
};

class AACPayloadLengthInfo : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(SPL::BitstreamReader& bits, const AACLATMStreamMuxConfig& config);
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const AACLATMStreamMuxConfig& config);

  // Bits of the PayloadMux that follows, or nothing when a stream's payload length is not given in bytes.
  [[nodiscard]] bool PayloadBits(const AACLATMStreamMuxConfig& config, uint64_t& bits) const;

  std::vector<uint16_t> MuxSlotLengthBytes;  // by stream index
  std::vector<uint8_t> MuxSlotLengthCoded;   // by stream index
  std::vector<uint8_t> AuEndFlag;            // by stream index
  std::vector<uint8_t> progCIndx;            // by chunk
  std::vector<uint8_t> layCIndx;             // by chunk

 private:
  void ReadSlotLength(SPL::BitstreamReader& bits, uint8_t type, size_t stream);
};

}  // namespace SPL_AAC

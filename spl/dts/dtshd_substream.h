// The extension substream header of DTS-HD (ETSI TS 102 114 7.4 and 7.5: ExSSHeader with its asset descriptors).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "spl/core/header.h"

namespace SPL_DTS {

// The extension substream sync 64 58 20 25; four bytes must be readable.
inline bool IsSubstreamSync(const uint8_t* p) { return p[0] == 0x64 && p[1] == 0x58 && p[2] == 0x20 && p[3] == 0x25; }

// Channels of a speaker activity mask (Table 7-10).
uint32_t NumSpkrTableLookUp(uint32_t mask);

struct DTSHDAssetDescriptor {
  uint16_t nuAssetDescriptFsize = 0;
  uint8_t nuAssetIndex = 0;
  uint8_t bAssetTypeDescrPresent = 0;
  uint8_t nuAssetTypeDescriptor = 0;
  uint8_t bLanguageDescrPresent = 0;
  uint32_t LanguageDescriptor = 0;
  uint8_t bInfoTextPresent = 0;
  uint16_t nuInfoTextByteSize = 0;
  uint8_t nuBitResolution = 0;
  uint32_t nuMaxSampleRate = 0;
  uint16_t nuTotalNumChs = 0;
  uint8_t bEmbeddedStereoFlag = 0;
  uint8_t bEmbeddedSixChFlag = 0;
  uint16_t nuSpkrActivityMask = 0;
  uint8_t nuRepresentationType = 4;
  uint8_t nuCodingMode = 0;
  uint16_t nuCoreExtensionMask = 0;
};

class DTSHDSubStreamHeader : public SPL::BaseHeaderSimple {
 public:
  static constexpr size_t kMaxAssets = 8;
  static constexpr size_t kMaxMixConfigs = 4;

  // A header without static fields takes them from `previous`, the last header of the same substream index that
  // had them; without one it does not parse.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const DTSHDSubStreamHeader* previous = nullptr);

  // 100-ns units; 0 without a reference clock.
  int64_t GetFrameDuration() const;

  uint8_t nExtSSIndex = 0;
  uint32_t nuExtSSHeaderSize = 0;
  uint32_t nuExtSSFsize = 0;
  uint16_t referenceClock = 0;
  uint8_t nuExSSFrameDurationCode = 0;
  uint8_t nuNumAudioPresnt = 1;
  uint8_t nuNumAssets = 1;
  bool bStaticFieldsPresent = false;
  bool bMixMetadataEnbl = false;
  uint32_t nuNumMixOutConfigs = 0;
  std::array<uint32_t, kMaxMixConfigs> nNumMixOutCh{};
  std::array<DTSHDAssetDescriptor, kMaxAssets> assetDescriptors{};
};

}  // namespace SPL_DTS

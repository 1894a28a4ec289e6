// The AAC sampling-frequency table and the AudioSpecificConfig with explicit SBR signalling (ISO/IEC 14496-3
// 1.6.2.1 and 1.6.5.2), shared by the writers that describe AAC streams.
#include "container/aac_config.h"

#include <algorithm>
#include <array>

#include "container/container_layer.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace status = qva::status;

namespace {

// ISO/IEC 14496-3 Table 1.18, indexes 13 to 15 reserved.
constexpr std::array<uint32_t, 16> kAacSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                      16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// The Matroska codec code of an AAC variant decides the audio object type.
uint8_t AudioObjectType(uint32_t codec_code) {
  switch (codec_code) {
    case 41:
    case 42:
    case 45:
    case 46: return 2;  // LC, LC/SBR
    case 43:
    case 47: return 3;  // SSR
    case 48: return 4;  // LTP
    default: return 1;  // Main, and A_AAC without a profile
  }
}

// ISO/IEC 14496-3 Table 1.19: one to six channels are configurations 1 to 6; eight (7.1) is configuration 7.
uint8_t ChannelConfiguration(uint32_t channels) {
  if (channels == 8) return 7;
  return uint8_t(std::min<uint32_t>(channels, 7));
}

}  // namespace

// The record of MakeAacSbrAudioSpecificConfig: the five words of AacConfigRecord, little-endian.
constexpr int32_t kAacConfigRecordBytes = 20;

int32_t qva::BuildAacSbrAudioSpecificConfig(uint8_t* out, int32_t* size, const AacConfigRecord& record) {
  uint8_t core = 0;
  if (record.core_rate == 0 || AacSampleRateToIndex(&core, record.core_rate) != status::kOk) return status::kFailure;
  uint8_t object = AudioObjectType(record.codec_code);
  uint8_t channels = ChannelConfiguration(record.channels);
  std::fill_n(out, *size, uint8_t{0});
  out[0] = uint8_t(object << 3 | core >> 1);
  out[1] = uint8_t((core & 1) << 7 | channels << 3);
  if (record.output_rate == 0) {
    // No SBR rate given: the plain two-byte form, rather than signalling a reserved rate.
    *size = 2;
    return status::kOk;
  }
  uint8_t output = 0;
  if (AacSampleRateToIndex(&output, record.output_rate) != status::kOk) return status::kFailure;
  out[2] = 0x56;                         // syncExtensionType 0x2B7 ...
  out[3] = 0xE5;                         // ... then extensionAudioObjectType 5 (SBR)
  out[4] = uint8_t(0x80 | output << 3);  // sbrPresentFlag, extensionSamplingFrequencyIndex
  *size = 5;
  return status::kOk;
}

int32_t AacSampleRateToIndex(uint8_t* index, uint32_t rate) {
  if (!index) return status::kBadArgument;
  *index = 0;
  auto it = std::ranges::find(kAacSampleRates, rate);
  if (it == kAacSampleRates.end()) return status::kFailure;
  *index = uint8_t(it - kAacSampleRates.begin());
  return status::kOk;
}

int32_t AacSampleRateFromIndex(uint32_t index, uint32_t* rate) {
  if (!rate || index >= kAacSampleRates.size()) return status::kFailure;
  *rate = kAacSampleRates[index];
  return status::kOk;
}

int32_t MakeAacSbrAudioSpecificConfig(uint8_t* out, int32_t* size, int32_t flag, const void* record,
                                      int32_t record_size) {
  if (!out || !size || !record || record_size == 0 || *size < 5) return status::kBadArgument;
  if (flag != 0) return status::kOk;
  if (record_size != kAacConfigRecordBytes) return status::kBadArgument;
  const auto* words = static_cast<const uint8_t*>(record);
  const qva::AacConfigRecord config{qva::LoadLe<uint32_t>(words), qva::LoadLe<uint32_t>(words + 4),
                                    qva::LoadLe<uint32_t>(words + 8), qva::LoadLe<uint32_t>(words + 12),
                                    qva::LoadLe<uint32_t>(words + 16)};
  return qva::BuildAacSbrAudioSpecificConfig(out, size, config);
}
